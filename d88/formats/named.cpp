// Formats that are named and not read: recognised by their signatures,
// so that d88info can say what a file is and that the cutter does not
// read it, rather than take it for a D88 image. They present no sectors.
// Reading one means giving its row a listing and Presentation::sectors
// (and moving it to a file of its own).
//
// Their signatures, at 0 unless said:
// - MFI (MAME): "MAMEFLOPPYIMAGE", or "MESSFLOPPYIMAGE" from older MESS.
// - 86F (86Box): "86BF".
// - PSI and PRI (PCE): "PSI " and "PRI ".
// - TransCopy: 0x5A 0xA5.
// - CPC DSK: "MV - CPC"; extended: "EXTENDED CPC DSK File".
// - ZIP: "PK" and 3 4 (a file), 5 6 (an empty archive) or 7 8 (spanned).
// - gzip: 0x1F 0x8B and the deflate method, 8.
// - 7z: "7z" 0xBC 0xAF 0x27 0x1C.
// - LZH: "-lh" or "-lz", a method letter and "-" at 2.
// - RAR: "Rar!" 0x1A 0x07.
// - DMK has no signature: its 16-byte header agrees with the file (first
//   byte 0x00 or 0xFF, bytes 12 to 15 zero, a track length from 0x80 to
//   0x3FFF at 2, and a size of 16 + tracks x sides x track length, the
//   tracks at 1 and one side where bit 4 of byte 4 is set), so it is
//   asked with the sizes, only of a file whose start could not be a D88
//   header.
#include "format_support.h"

namespace d88 {

namespace {

Layout found(bool matches) {
    Layout layout;
    layout.recognised = matches;
    return layout;
}

Layout recogniseMfi(const FileStart& s, const StoredBytes& /*file*/, int& /*error*/) {
    return found(s.has(0, "MAMEFLOPPYIMAGE", 15) || s.has(0, "MESSFLOPPYIMAGE", 15));
}

Layout recognise86f(const FileStart& s, const StoredBytes& /*file*/, int& /*error*/) {
    return found(s.has(0, "86BF", 4));
}

Layout recognisePsi(const FileStart& s, const StoredBytes& /*file*/, int& /*error*/) {
    return found(s.has(0, "PSI ", 4));
}

Layout recognisePri(const FileStart& s, const StoredBytes& /*file*/, int& /*error*/) {
    return found(s.has(0, "PRI ", 4));
}

Layout recogniseTransCopy(const FileStart& s, const StoredBytes& /*file*/, int& /*error*/) {
    return found(s.has(0, "\x5A\xA5", 2));
}

Layout recogniseCpcDsk(const FileStart& s, const StoredBytes& /*file*/, int& /*error*/) {
    return found(s.has(0, "MV - CPC", 8));
}

Layout recogniseCpcEdsk(const FileStart& s, const StoredBytes& /*file*/, int& /*error*/) {
    return found(s.has(0, "EXTENDED CPC DSK File", 21));
}

Layout recogniseZip(const FileStart& s, const StoredBytes& /*file*/, int& /*error*/) {
    return found(s.has(0, "PK\x03\x04", 4) || s.has(0, "PK\x05\x06", 4) ||
                 s.has(0, "PK\x07\x08", 4));
}

Layout recogniseGzip(const FileStart& s, const StoredBytes& /*file*/, int& /*error*/) {
    return found(s.has(0, "\x1F\x8B\x08", 3));
}

Layout recognise7z(const FileStart& s, const StoredBytes& /*file*/, int& /*error*/) {
    return found(s.has(0, "7z\xBC\xAF\x27\x1C", 6));
}

Layout recogniseLzh(const FileStart& s, const StoredBytes& /*file*/, int& /*error*/) {
    const bool method = s.has(2, "-lh", 3) || s.has(2, "-lz", 3);
    return found(method && s.u8(6) == '-');
}

Layout recogniseRar(const FileStart& s, const StoredBytes& /*file*/, int& /*error*/) {
    return found(s.has(0, "Rar!\x1A\x07", 6));
}

Layout recogniseDmk(const FileStart& s, const StoredBytes& /*file*/, int& /*error*/) {
    if (s.length < 16 || couldBeD88(s)) return found(false);
    if (s.u8(0) != 0x00 && s.u8(0) != 0xFF) return found(false);
    if (s.u32(12) != 0) return found(false);
    const std::int64_t trackLength = s.u16(2);
    if (trackLength < 0x80 || trackLength > 0x3FFF) return found(false);
    const std::int64_t sides = (s.u8(4) & 0x10) != 0 ? 1 : 2;
    return found(s.fileSize == 16 + sides * s.u8(1) * trackLength);
}

// A row of this file: named, not read.
constexpr Format unread(const char* name, Kind kind, const char* aside,
                        Layout (*recognise)(const FileStart&, const StoredBytes&, int&)) noexcept {
    return {name,    name,    Presentation::none, kind, aside, recognise,
            nullptr, nullptr, "comment",          0,    false};
}

}  // namespace

extern const Format kMfiFormat = unread("MFI", Kind::flux, "MAME floppy image", recogniseMfi);
extern const Format k86fFormat = unread("86F", Kind::bitCells, "86Box", recognise86f);
extern const Format kPsiFormat = unread("PSI", Kind::diskImage, "PCE sector image", recognisePsi);
extern const Format kPriFormat = unread("PRI", Kind::bitCells, "PCE bit image", recognisePri);
extern const Format kTransCopyFormat =
    unread("TransCopy", Kind::bitCells, nullptr, recogniseTransCopy);
extern const Format kCpcDskFormat = unread("CPC DSK", Kind::diskImage, "CPCEMU", recogniseCpcDsk);
extern const Format kCpcEdskFormat =
    unread("CPC EDSK", Kind::diskImage, "extended CPC DSK", recogniseCpcEdsk);
extern const Format kDmkFormat = unread("DMK", Kind::bitCells, "track image", recogniseDmk);

extern const Format kZipFormat = unread("ZIP", Kind::archive, "archive", recogniseZip);
extern const Format kGzipFormat = unread("gzip", Kind::archive, "archive", recogniseGzip);
extern const Format k7zFormat = unread("7z", Kind::archive, "archive", recognise7z);
extern const Format kLzhFormat = unread("LZH", Kind::archive, "archive", recogniseLzh);
extern const Format kRarFormat = unread("RAR", Kind::archive, "archive", recogniseRar);

}  // namespace d88
