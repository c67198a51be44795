// Life of the run's state: the preprocessor tables live as long as the state that holds them.
#include "parser/preprocessor.h"

ParserState::ParserState() : pp(new PpState) {}

ParserState::~ParserState() {
  if (front) front_release(*this);
  for (SourceFile *f = files; f;) {
    SourceFile *next = f->next;
    if (f->decoder) {
      if (f->decoder->stream) std::fclose(f->decoder->stream);
      delete f->decoder;
    }
    delete f;
    f = next;
  }
  delete pp;
}
