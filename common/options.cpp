#include "options.h"

namespace cutter {

OptionScanner::OptionScanner(int argc, PathChar* const* argv, const Option* options, int count)
    : argc(argc), argv(argv), options(options), count(count) {}

ScanItem OptionScanner::next() {
    if (bundle != nullptr && *bundle != 0) return shortOption();
    bundle = nullptr;
    while (index < argc) {
        const PathChar* argument = argv[index++];
        if (optionsEnded || !isOption(argument)) return {Scanned::kOperand, -1, argument, nullptr};
        if (argumentIs(argument, "--")) {
            optionsEnded = true;
        } else if (argument[1] == '-') {
            return longOption(argument);
        } else {
            bundle = argument + 1;
            return shortOption();
        }
    }
    return {};
}

// The letter at the start of a bundle, with its name made ready; yields
// how many units of the argument the letter takes, so that a letter
// outside ASCII is named whole.
int OptionScanner::nameLetter(const PathChar* at) {
    int units = 1;
#ifdef _WIN32
    if (at[0] >= 0xD800 && at[0] < 0xDC00 && at[1] >= 0xDC00 && at[1] < 0xE000) units = 2;
#else
    if ((at[0] & 0x80) != 0) {
        while (units < 4 && (at[units] & 0xC0) == 0x80) ++units;
    }
#endif
    letterName[0] = '-';
    for (int i = 0; i < units; ++i) letterName[1 + i] = at[i];
    letterName[1 + units] = 0;
    return units;
}

ScanItem OptionScanner::shortOption() {
    const PathChar* at = bundle;
    bundle += nameLetter(at);
    for (int k = 0; k < count; ++k) {
        if (options[k].letter == '\0' || *at != static_cast<PathChar>(options[k].letter)) continue;
        if (!options[k].takesValue) return {Scanned::kOption, k, nullptr, letterName};
        // The value is the rest of the bundle, or else the next argument.
        const PathChar* attached = *bundle != 0 ? bundle : nullptr;
        bundle = nullptr;
        return valueOf(k, attached, letterName);
    }
    return {Scanned::kUnknown, -1, nullptr, letterName};
}

ScanItem OptionScanner::longOption(const PathChar* argument) {
    for (int k = 0; k < count; ++k) {
        if (options[k].name == nullptr) continue;
        const PathChar* rest = afterPrefix(argument + 2, options[k].name);
        if (rest == nullptr || (*rest != 0 && *rest != '=')) continue;
        if (!options[k].takesValue) {
            if (*rest != 0) break;  // "--help=x" is no option this program knows
            return {Scanned::kOption, k, nullptr, argument};
        }
        return valueOf(k, *rest == '=' ? rest + 1 : nullptr, argument);
    }
    return {Scanned::kUnknown, -1, nullptr, argument};
}

ScanItem OptionScanner::valueOf(int option, const PathChar* attached, const PathChar* name) {
    const PathChar* value = attached;
    if (value == nullptr) {
        if (index >= argc) return {Scanned::kMissingValue, option, nullptr, name};
        value = argv[index++];
    }
    if (*value == 0) return {Scanned::kEmptyValue, option, nullptr, name};
    return {Scanned::kOption, option, value, name};
}

}  // namespace cutter
