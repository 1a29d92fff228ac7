#pragma once
// The whole running machine as a string of fields, and back: what a saved game holds.
#include <cstddef>
#include <cstdint>
#include <vector>

// The layout of the fields below; a reader refuses any other.
constexpr uint32_t state_format_version = 1;

// The machine (the one `globals` names) as a payload: every record that the next
// frame depends on, field by field, multi-byte fields little-endian. Host things
// (pointers, the opcode table, tables built from the sample rate, the sample rings
// and their positions) are left out.
void state_write(std::vector<uint8_t>* payload);

// The same payload in pieces, without copying the memories: the fields go to
// `fields` and their pieces point there; the memories' pieces point into the
// machine where its byte order is the payload's (a little-endian host), so
// they hold only until the machine runs on. The pieces in order are the
// payload byte for byte.
struct StatePiece {
    const uint8_t* data;
    size_t size;
};
void state_pieces(std::vector<uint8_t>* fields, std::vector<StatePiece>* pieces);

// Checks a whole payload first (its length and every field's range); only when
// all of it holds does it replace the machine, otherwise the machine is left as
// it was and the result is false (also when the 136 KiB it stages the memories
// in cannot be had).
bool state_read(const uint8_t* payload, size_t size);

// One range-checked field of the payload the machine would write now, for the
// tests and the format's description: where it is and a value it must refuse.
struct StateCheckedField {
    const char* name;
    size_t offset;
    uint32_t bytes;        // 1, 2 or 4
    uint32_t bad_value;    // a value the reader refuses
};
std::vector<StateCheckedField> state_checked_fields();
