// The "advanced compression" of Teledisk 2.x, whose files begin "td":
// everything after the 12-byte file header is one LZSS stream whose
// symbols are coded with an adaptive Huffman code (the LZHUF scheme).
//
// The ring of the last 4,096 bytes starts as spaces, writing from 4,036
// on. Each symbol is a leaf of a tree of 314: 0 to 255 a literal byte,
// 256 to 313 a copy of 3 to 60 bytes from the ring. The tree starts with
// every symbol of weight 1, gains one on the symbol's weight after each
// use (swapping nodes to keep the weights in order) and halves every
// weight when the root's reaches 0x8000. A copy's distance back (1 to
// 4,096, stored as one less) follows its symbol: its upper 6 bits in a
// fixed prefix code of 3 to 8 bits, then its lower 6 bits as they are.
// Bits are taken from each byte's highest first. The stream carries no
// length: it ends where its bytes do, and what the last byte's spare bits
// decode to is left to the reader of the expanded bytes to ignore.
#ifndef D88_FORMATS_TD_EXPAND_H
#define D88_FORMATS_TD_EXPAND_H

#include <cstddef>
#include <cstdint>

namespace d88 {

// The LZHUF parameters Teledisk uses; the builder's compressor shares them.
constexpr int kTdRingSize = 4096;
constexpr int kTdLongestCopy = 60;
constexpr int kTdThreshold = 2;                                  // a copy is longer than this
constexpr int kTdSymbols = 256 - kTdThreshold + kTdLongestCopy;  // 314
constexpr int kTdNodes = 2 * kTdSymbols - 1;                     // 627
constexpr int kTdRoot = kTdNodes - 1;
constexpr int kTdMaxWeight = 0x8000;

// The adaptive Huffman tree both ways share: nodes 0 to kTdNodes - 1 kept
// in order of weight, each internal node's children at son and son + 1,
// a leaf's son kTdNodes + its symbol.
class TdTree {
public:
    TdTree() { reset(); }
    void reset();
    // Counts one more use of symbol, reordering the tree.
    void update(int symbol);
    std::int16_t son[kTdNodes] = {};
    std::int16_t parent[kTdNodes + kTdSymbols] = {};  // of nodes, then of leaves
    std::uint16_t weight[kTdNodes + 1] = {};          // the last one a bound for the search

private:
    void rebuild();
};

// The prefix code of a copy distance's upper 6 bits: code and bit length
// of each of the 64 values, and for each first byte of coded bits the
// value it starts.
struct TdDistanceCode {
    std::uint8_t code[64];
    std::uint8_t length[64];
    std::uint8_t upperOf[256];
    std::uint8_t lengthOf[256];
};
const TdDistanceCode& tdDistanceCode();

// Where compressed bytes come from: up to size bytes into dest, fewer only
// at their end (or when a read fails, which the caller's context keeps).
using PullBytes = std::size_t (*)(void* context, unsigned char* dest, std::size_t size);

// The bytes of a pull one at a time, through a buffer of 8,192 bytes: how
// IMD and TD0 files (those of TD0 not compressed) are read.
class PulledBytes {
public:
    PulledBytes(PullBytes pull, void* context) : pull(pull), context(context) {}
    // The next byte, or -1 where the pulled bytes end.
    int next() {
        if (at == length) {
            at = 0;
            length = pull(context, buffer, sizeof buffer);
            if (length == 0) return -1;
        }
        return buffer[at++];
    }

private:
    PullBytes pull;
    void* context;
    unsigned char buffer[8192] = {};
    std::size_t at = 0;
    std::size_t length = 0;
};

// Reads size bytes of a stream that gives them by next(); false when it
// ends first.
template <typename Stream>
bool readBytes(Stream& in, unsigned char* dest, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        const int c = in.next();
        if (c < 0) return false;
        dest[i] = static_cast<unsigned char>(c);
    }
    return true;
}

// Expands one stream a byte at a time; bounded work for each byte out.
class TdExpander {
public:
    void start(PullBytes from, void* pullContext);
    // The next expanded byte, or -1 where the compressed bytes end.
    int next();
    // The compressed bytes taken so far.
    std::int64_t taken() const { return takenBytes; }

private:
    int bit();
    int bits(int count);
    int symbol();
    int distance();

    TdTree tree;
    unsigned char ring[kTdRingSize] = {};
    int ringAt = 0;
    int copyFrom = 0;
    int copyLeft = 0;
    bool ended = false;

    PullBytes pull = nullptr;
    void* context = nullptr;
    unsigned char input[512] = {};
    std::size_t inputAt = 0;
    std::size_t inputLength = 0;
    std::int64_t takenBytes = 0;
    unsigned held = 0;  // the current input byte
    int heldBits = 0;   // its bits not yet taken
};

}  // namespace d88

#endif
