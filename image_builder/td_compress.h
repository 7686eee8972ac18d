// Teledisk's "advanced compression" (LZSS with adaptive Huffman coding, the
// LZHUF scheme) written for the tests, with a tree of its own: it shares
// nothing with the reader, so that a fault in one is not mirrored in the
// other. The plain model expands with the same tree. What matters is a
// correct stream, not its ratio: copies are found on a short hash chain.
#ifndef IMAGE_BUILDER_TD_COMPRESS_H
#define IMAGE_BUILDER_TD_COMPRESS_H

#include <cstdint>
#include <vector>

namespace imagebuilder {

// The adaptive tree of 314 symbols (256 bytes, then copies of 3 to 60
// bytes): every weight starts at 1, one is added after each use, and all
// are halved when the root's reaches 0x8000.
class LzhufTree {
public:
    static constexpr int kSymbols = 314;
    static constexpr int kNodes = 2 * kSymbols - 1;
    static constexpr int kRoot = kNodes - 1;

    LzhufTree();
    void counted(int symbol);
    // The bits that reach symbol from the root, first bit first.
    std::vector<int> pathTo(int symbol) const;
    // What node (kRoot to start) leads to: its first child, the second
    // being the next node, or kNodes + the symbol of the leaf it is.
    int below(int node) const { return son[static_cast<std::size_t>(node)]; }

private:
    void halve();
    std::vector<int> weight;
    std::vector<int> son;
    std::vector<int> up;
};

// The distance prefix: bit length and code (left-aligned in 8 bits) of
// each of the 64 values of a distance's upper six bits.
int lzhufDistanceLength(int upper);
int lzhufDistanceCode(int upper);

std::vector<std::uint8_t> lzhufCompress(const std::vector<std::uint8_t>& data);
// Expands a whole stream (the model's reading, and the builder's own check).
std::vector<std::uint8_t> lzhufExpand(const std::vector<std::uint8_t>& stream);

}  // namespace imagebuilder

#endif
