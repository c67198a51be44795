// Temporary stand-ins for the directives and hooks of the macro, conditional, debug-record and
// listing code, so that kyasm links while that code is being written. Whoever implements one of
// these removes its line here (the real definition lives in that code's own file).
//
// Every stand-in has been replaced: the handlers live in conditional_directives.cpp,
// macro_directives.cpp, debug_directives.cpp and listing.cpp.
