// The intermediate writer: turns what the parser has built in memory into the records of the
// intermediate file (formats/intermediate_file.h), in the order the code generator reads them.
//
// Everything is appended to one in-memory buffer (Front::writer); the driver writes the buffer
// whole at the end of a run without errors and nothing otherwise. Data records collected by the
// front end (Front::records) are turned into file records lazily: before each function and at
// the end of the unit, so static locals stand before their function.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "formats/intermediate_file.h"
#include "parser/front.h"

struct statement_node;
struct FunctionState;

struct IntermediateWriter {
  ifile::Writer out;
  bool analyser = false;           // -an / -asp: only the two header bytes (and debug records)
  bool started = false;            // the header is written: records may be written as they come
  size_t stream_checked = 0;       // Front::records looked at by stream_data_records
  bool stream_blocked = false;     // one of them must wait for the next full flush
  size_t records_done = 0;         // Front::records already turned into file records
  bool in_object = false;          // between an ObjectStart and its ObjectEnd
  const std::string *last_file = nullptr;  // file of the last rec_file_name (by identity)
  bool file_changed = false;       // a body switched files (the function's file is named again)
  uint16_t alias_number = 2;       // value of block-scope '@' aliases, per function
  const FunctionState *function = nullptr;  // the function being written
  struct PoolUse {
    uint8_t kinds = 0;             // 4 float, 8 double
    uint8_t written = 0;           // kinds written (0x80: the string)
    bool string_use = false;
  };
  std::unordered_map<const PoolEntry *, PoolUse> pool_use;

  // Debug modules (-x): one per source file that has something to describe.
  struct DebugModule {
    const std::string *file = nullptr;
    uint16_t label = 0;         // its DebugModule
    uint16_t next = 0;          // label of the next DebugFunction or of the closing record
    bool closed = false;
    std::unordered_map<const type_node *, uint16_t> descriptors;  // DebugStruct written here
    std::unordered_map<const symbol_node *, uint16_t> tags;       // tag name blocks written here
  };
  std::vector<std::unique_ptr<DebugModule>> modules;
  // The source file whose module describes a file-scope name: the file of its first declaration
  // that reserves storage (or, with -xx, of its typedef).
  std::unordered_map<const symbol_node *, const std::string *> symbol_file;
};

// The writer of a run (made by begin_intermediate_file).
IntermediateWriter &writer_of(Front &f);

// Starts the file: the header with the option words (or the analyser header).
void begin_intermediate_file(ParserState &ps);
// Ends the unit: the data records not yet written and the constant pool; hands the bytes to
// ps.output.
void finish_intermediate_file(ParserState &ps);

// rec_file_name when the file differs from the last one named (compared by identity).
void writer_file_name(Front &f, const std::string *file);

// Data records collected so far (static data, declarations, sections, space names). Once the
// file is started, written records are dropped from Front::records.
void flush_data_records(Front &f);
// Called while a long initializer is read: writes the records collected so far when that gives
// the same bytes as writing them later (nothing pending whose bytes depend on when it is
// written: a section switch takes the current line, a pool switch the constants made so far).
void stream_data_records(Front &f);
void emit_constant_pool(Front &f);

// Operands.
ifile::TypeOperand type_operand(Front &f, const type_node *t, unsigned space);
ifile::SymbolOperand symbol_operand(Front &f, symbol_node *s);

// Trees and statements (used by emit_function, and open to tests).
void emit_expression(Front &f, const tree_node *e, bool unused);
void emit_condition(Front &f, const tree_node *e, int label, bool when_false);
void emit_statement(Front &f, const statement_node *s, int continue_label, int break_label);

// One switch table for the sorted case cells (default among them); returns the end label when
// the switch has no default case, else 0.
struct SwitchCase {
  int32_t value;
  uint16_t label;
  bool is_default;
};
int emit_switch_table(Front &f, int table_label, int end_label, const std::vector<SwitchCase> &cases,
                      int selector_size);

// The .debug contents (debug_layout.cpp): a function's DebugFunction with its locals (before
// its rec_function), and the closing records of the modules at the end of the unit.
void emit_debug_function(Front &f, FunctionState &fn);
void emit_debug_unit_end(Front &f);
// Called for each file-scope declaration once its storage is settled: notes the source file
// being read as the one whose module describes the name (the first such declaration wins;
// extern declarations and functions are not noted).
void note_file_symbol(Front &f, symbol_node *s);

// Defined here, declared in statements.h: writes one function.
void emit_function(Front &f, FunctionState &fn);
