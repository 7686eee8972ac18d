/*
 * Works out on the reader's model what a pass over a disk image should print and leave as files,
 * and what image results from putting files back. Both directions select a disk, set its sector
 * range, and go on to the cuts when diskLetter gives 'A'. Cutting reads runs through the model and
 * gathers text and bytes in an ExpectedPass. Putting opens the model on the original image but
 * writes into a separate copy, at the offsets locateSector hands back.
 */
#include "cut_model.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "disk_layout.h"
#include "reader_model.h"

namespace readermodel {

namespace {

std::string recognised(int letter) {
    return std::string("Disk ") + static_cast<char>(letter) +
           " \x82\xF0\x94\x46\x8E\xAF\x82\xB5\x82\xDC\x82\xB5\x82\xBD.\n";
}

// cutsComplete searches the error text for "could be read", which this message and
// nothingReadWarning both contain; rewording either one changes what it detects.
std::string shortWarning(const char* name, std::int32_t got, std::int32_t want) {
    char line[128];
    std::snprintf(line, sizeof line,
                  "warning: %s: only %d of %d bytes could be read; the rest is zero\n", name,
                  static_cast<int>(got), static_cast<int>(want));
    return line;
}

std::string nothingReadWarning(const cutter::Cut& cut) {
    char line[160];
    const d88::SectorAddress& at = cut.start;
    std::snprintf(line, sizeof line,
                  "warning: %s: nothing could be read (track %d C %d H %d R %d N %d is missing or "
                  "short); no file written\n",
                  cut.name, static_cast<int>(at.track), static_cast<int>(at.c),
                  static_cast<int>(at.h), static_cast<int>(at.r), static_cast<int>(at.n));
    return line;
}

// The disk letter, or -1 when the identification sector is missing or does
// not carry the signature; what the read does not deliver counts as zero.
int diskLetter(const ReaderModel& model) {
    unsigned char id[cutter::kIdSectorSize] = {};
    if (model.readSector(cutter::kIdTrack, cutter::kIdC, cutter::kIdH, cutter::kIdR, cutter::kIdN,
                         id, cutter::kIdSectorSize) == 0) {
        return -1;
    }
    // Byte 0 is the letter and the signature starts at byte 1, so the sector buffer must hold at
    // least kSignatureLength + 1 bytes.
    if (std::memcmp(id + 1, cutter::kDiskSignature, cutter::kSignatureLength) != 0) return -1;
    return id[0];
}

void cutDiskA(const ReaderModel& model, ExpectedPass& pass) {
    cutter::Cut cut;
    for (int k = 0; cutter::cutAt(k, cut); ++k) {
        const std::int32_t want = cut.length;
        std::vector<std::uint8_t> run(static_cast<std::size_t>(want), 0);
        const d88::SectorAddress& at = cut.start;
        const std::int32_t got =
            model.readSectors(at.track, at.c, at.h, at.r, at.n, run.data(), want);
        if (got == 0) {
            // Nothing is stored here, so a file of this name from an earlier disk A stays in
            // pass.files.
            pass.err += nothingReadWarning(cut);
            continue;
        }
        std::fill(run.begin() + got, run.end(), 0);
        pass.out += std::string("cutting ... ") + cut.name + "\n";
        if (got < want) pass.err += shortWarning(cut.name, got, want);
        pass.files[cut.name] = run;
    }
}

}  // namespace

ExpectedPass expectedCutPass(const std::vector<std::uint8_t>& image, const std::string& shownPath,
                             const std::map<int, std::vector<std::uint8_t>>& members) {
    ExpectedPass pass;
    ReaderModel model;
    model.open(image, members);
    int recognisedDisks = 0;
    std::int32_t lastDiskA = -1;
    for (std::int32_t d = 0; d < model.diskCount(); ++d) {
        model.selectDisk(d);
        model.setSectorRange(cutter::kFirstSector, cutter::kLastSector);
        const int letter = diskLetter(model);
        if (letter < 0) continue;
        ++recognisedDisks;
        pass.err += recognised(letter);
        // Letters other than A still count as recognised, which decides between the two closing
        // messages below.
        if (letter != 'A') continue;
        if (lastDiskA >= 0) {
            pass.err += "warning: disk " + std::to_string(d) +
                        " is also disk A: its files replace those of disk " +
                        std::to_string(lastDiskA) + "\n";
        }
        lastDiskA = d;
        if (model.otherContainer() != nullptr && !model.otherContainer()->mismatch.empty()) {
            pass.err += "warning: disk " + std::to_string(d) +
                        " is read from a table that does not match the file: " +
                        model.otherContainer()->mismatch + "\n";
        }
        cutDiskA(model, pass);
    }
    if (recognisedDisks == 0) {
        pass.err += "cutter: no disk of this software in " + shownPath + " (see d88info " +
                    shownPath + ")\n";
    } else if (lastDiskA < 0) {
        pass.err += "cutter: no disk A in " + shownPath + ": no file cut\n";
    }
    return pass;
}

namespace {

// Puts the file into its run on the disk selected; false when the run ends
// before the file does, or has not even its first sector.
bool putRun(const ReaderModel& model, const cutter::Cut& cut, const std::vector<std::uint8_t>& file,
            std::vector<std::uint8_t>& written) {
    // The caller has checked that the file fits; resize would otherwise cut off its end. Padding
    // to the full run makes zeros overwrite whatever followed the file on the disk.
    std::vector<std::uint8_t> run = file;
    run.resize(static_cast<std::size_t>(cut.length), 0);
    std::int32_t track = cut.start.track;
    std::int32_t c = cut.start.c;
    std::int32_t h = cut.start.h;
    std::int32_t r = cut.start.r;
    std::size_t sum = 0;
    while (sum < run.size()) {
        const std::size_t chunk = std::min<std::size_t>(256, run.size() - sum);
        std::size_t data = 0;
        const std::int32_t arrived =
            model.locateSector(track, c, h, r, cut.start.n, static_cast<std::int32_t>(chunk), data);
        // A short sector ends the run before its bytes are copied, so a chunk lands whole or not
        // at all.
        if (static_cast<std::size_t>(arrived) < chunk) break;
        std::copy(run.begin() + static_cast<std::ptrdiff_t>(sum),
                  run.begin() + static_cast<std::ptrdiff_t>(sum + chunk),
                  written.begin() + static_cast<std::ptrdiff_t>(data));
        sum += chunk;
        if (r == cutter::kLastSector) {
            ++track;
            // c is stepped from the old h, so this must come before h flips: C 3 H 0 goes on to C
            // 3 H 1, and that to C 4 H 0.
            c += h != 0 ? 1 : 0;
            h = h == 0 ? 1 : 0;
            r = cutter::kFirstSector;
        } else {
            ++r;
        }
    }
    // Losing only padding is accepted: a 300-byte file in a longer run needs two 256-byte chunks,
    // and sum = 512 passes even if the third sector is missing. The sum > 0 test makes an empty
    // file need its first sector too.
    return sum > 0 && sum >= file.size();
}

}  // namespace

bool cutsComplete(const ExpectedPass& pass) {
    // Files are counted by name, so a second disk A can't raise the count; a cut that failed on
    // just one of them shows up in the error text.
    return pass.files.size() == static_cast<std::size_t>(cutter::kCutCount) &&
           pass.err.find("could be read") == std::string::npos;
}

bool expectedPut(const std::vector<std::uint8_t>& image, const FileBytes& files,
                 std::vector<std::uint8_t>& written) {
    written = image;
    ReaderModel model;
    model.open(image);
    if (model.otherContainer() != nullptr) return false;
    cutter::Cut cut;
    // Names and sizes are checked before the first write, so files.at below finds its entry and
    // putRun doesn't truncate.
    for (int k = 0; cutter::cutAt(k, cut); ++k) {
        const auto file = files.find(cut.name);
        if (file == files.end() || file->second.size() > static_cast<std::size_t>(cut.length)) {
            return false;
        }
    }
    bool putAll = true;
    bool diskA = false;
    for (std::int32_t d = 0; d < model.diskCount(); ++d) {
        model.selectDisk(d);
        model.setSectorRange(cutter::kFirstSector, cutter::kLastSector);
        if (diskLetter(model) != 'A') continue;
        diskA = true;
        for (int k = 0; cutter::cutAt(k, cut); ++k) {
            // A failed run doesn't stop the others, so written may hold a partial result when
            // false is returned.
            if (!putRun(model, cut, files.at(cut.name), written)) putAll = false;
        }
    }
    return putAll && diskA;
}

}  // namespace readermodel
