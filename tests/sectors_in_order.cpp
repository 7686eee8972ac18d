// Writes the sectors the reader presents for an image, track by track in
// the order of their sector numbers, to a file: the raw image of the disk
// as the reader sees it, for holding against another tool's conversion.
//
//   sectors_in_order IMAGE OUT
#include <cstdio>
#include <filesystem>
#include <map>
#include <vector>

#include "container.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: sectors_in_order IMAGE OUT\n");
        return 2;
    }
    std::FILE* in = std::fopen(argv[1], "rb");
    if (in == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    d88::ImageFile file(in);
    static d88::TrackCache cache;
    int error = 0;
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(argv[1]));
    const d88::Layout layout = d88::recognizeContainer(file, size, cache, error);
    std::vector<unsigned char> image(static_cast<std::size_t>(layout.info.imageSize));
    if (error == 0 && !image.empty()) {
        d88::readPresented(layout, file, 0, image.data(), image.size(), cache, error);
    }
    std::fclose(in);
    if (error != 0 || image.size() < static_cast<std::size_t>(d88::kHeaderSize)) {
        std::fprintf(stderr, "sectors_in_order: %s presents no disk\n", argv[1]);
        return 1;
    }
    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    for (int t = 0; t < d88::kMaxTracks; ++t) {
        std::size_t at =
            d88::le32(&image[d88::kTrackTableOffset + 4 * static_cast<std::size_t>(t)]);
        if (at == 0 || at + d88::kSectorRecordSize > image.size()) continue;
        const std::size_t count = d88::le16(&image[at + d88::kRecordSectorCountOffset]);
        std::map<int, std::pair<std::size_t, std::size_t>> byNumber;  // R: data, length
        for (std::size_t i = 0; i < count && at + d88::kSectorRecordSize <= image.size(); ++i) {
            const std::size_t length = d88::le16(&image[at + d88::kRecordDataLengthOffset]);
            byNumber.emplace(image[at + d88::kRecordR],
                             std::make_pair(at + d88::kSectorRecordSize, length));
            at += d88::kSectorRecordSize + length;
        }
        for (const auto& sector : byNumber) {
            const auto [from, length] = sector.second;
            if (from + length <= image.size()) (void)std::fwrite(&image[from], 1, length, out);
        }
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
