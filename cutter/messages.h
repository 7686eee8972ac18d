// The cutter's two Japanese messages, in the encoding the user can read:
// Shift_JIS bytes, as the program always wrote them; the same words as
// UTF-8 bytes; or, on a Windows console, as characters through the console.
#ifndef CUTTER_MESSAGES_H
#define CUTTER_MESSAGES_H

namespace cutter {

enum class MessageEncoding {
    kShiftJis,
    kUtf8,
    kConsole,  // a Windows console: UTF-16 through WriteConsoleW
};

// What standard error can show: UTF-8 where it is a terminal and the
// locale's character set is UTF-8, the console on a Windows console, else
// Shift_JIS; always Shift_JIS in the web page, which decodes the bytes.
MessageEncoding encodingForStandardError();

// Whether the environment's locale, as LC_ALL, LC_CTYPE and LANG choose it
// in that order, has the character set UTF-8.
bool localeIsUtf8();

// The messages go out in this encoding from now on; Shift_JIS until set.
void setMessageEncoding(MessageEncoding encoding);

// "ファイルをオープンできません.\n" on standard error.
void sayCannotOpen();

// "Disk %c を認識しました.\n" on standard error, the letter the disk's
// byte as it is (on a console, a byte outside ASCII shows as U+FFFD).
void sayRecognised(int letter);

}  // namespace cutter

#endif
