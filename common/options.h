// The one option scanner of both programs. Options may stand before and
// after the operands, up to "--"; short options may be bundled ("-tV" is
// "-t -V"), and an option that takes a value takes the rest of its bundle
// or, when that is empty, the next argument ("-CDIR", "-C DIR", "-tCDIR");
// a long option takes "--name=VALUE" or "--name VALUE". "-" alone is an
// operand. Long names are matched whole, never abbreviated.
#ifndef CUTTER_OPTIONS_H
#define CUTTER_OPTIONS_H

#include "paths.h"

namespace cutter {

// One option a program knows: its letter ('\0' for none), its long name
// without "--" (null for none), and whether it takes a value.
struct Option {
    char letter;
    const char* name;
    bool takesValue;
};

enum class Scanned {
    kOption,        // option is the index of the option in the table; value its value
    kOperand,       // value is the argument
    kUnknown,       // name is what was not known
    kMissingValue,  // option at name takes a value, and none followed
    kEmptyValue,    // option at name was given an empty value
    kEnd,
};

struct ScanItem {
    Scanned kind = Scanned::kEnd;
    int option = -1;
    const PathChar* value = nullptr;
    // The option as it was written, for a message: "-x", "--bogus",
    // "--directory="; valid until the next call of next.
    const PathChar* name = nullptr;
};

class OptionScanner {
public:
    OptionScanner(int argc, PathChar* const* argv, const Option* options, int count);

    // The next option or operand, in the order of the command line.
    ScanItem next();

private:
    ScanItem shortOption();
    ScanItem longOption(const PathChar* argument);
    ScanItem valueOf(int option, const PathChar* attached, const PathChar* name);
    int nameLetter(const PathChar* at);

    int argc;
    PathChar* const* argv;
    const Option* options;
    int count;
    int index = 1;                     // the next argument to look at
    const PathChar* bundle = nullptr;  // the rest of a bundle of short options
    bool optionsEnded = false;         // after "--"
    // "-x" for the short option last scanned: a dash, the letter's units
    // (up to four bytes of UTF-8, or a UTF-16 pair), a terminator.
    PathChar letterName[6] = {};
};

}  // namespace cutter

#endif
