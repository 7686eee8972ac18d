/*
 * Expands an LZHUF stream on demand, one byte per call of next(), once start() has put the tree,
 * ring and input in their first state. next() goes on with a copy in progress or decodes a symbol,
 * walking the tree from its root bit by bit. Literals and copied bytes both enter the ring, which
 * later copies read. Each decoded symbol also changes the tree, so the order of decoding and
 * updating must match the compressor's.
 */
#include "td_expand.h"

#include <cstring>

namespace d88 {

void TdTree::reset() {
    for (int i = 0; i < kTdSymbols; ++i) {
        weight[i] = 1;
        son[i] = static_cast<std::int16_t>(i + kTdNodes);
        parent[i + kTdNodes] = static_cast<std::int16_t>(i);
    }
    // Pairs neighbours upwards: node 314 gets children 0 and 1 and weight 2, and the root, 626,
    // gets 624 and 625 and weight 314.
    for (int i = 0, j = kTdSymbols; j <= kTdRoot; i += 2, ++j) {
        weight[j] = static_cast<std::uint16_t>(weight[i] + weight[i + 1]);
        son[j] = static_cast<std::int16_t>(i);
        parent[i] = parent[i + 1] = static_cast<std::int16_t>(j);
    }
    // Larger than a node's weight can get, so the search in update() stops here at the latest.
    weight[kTdNodes] = 0xFFFF;
    parent[kTdRoot] = 0;
}

// Halves every leaf's weight (rounding up), then builds the tree again
// from the leaves in their order, each new node placed where its weight
// keeps the order.
void TdTree::rebuild() {
    int leaves = 0;
    for (int i = 0; i < kTdNodes; ++i) {
        if (son[i] < kTdNodes) continue;
        // Packing in place is safe for the leaves still to be read, as leaves is at most i.
        // Rounding up keeps each weight at least 1.
        weight[leaves] = static_cast<std::uint16_t>((weight[i] + 1) / 2);
        son[leaves] = son[i];
        ++leaves;
    }
    for (int i = 0, j = kTdSymbols; j < kTdNodes; i += 2, ++j) {
        const auto w = static_cast<std::uint16_t>(weight[i] + weight[i + 1]);
        // The sum exceeds both children's weights, so the search stops at i + 1 at the latest and
        // the pair just joined stays where son will point.
        int k = j - 1;
        while (w < weight[k]) --k;
        ++k;
        const auto moved = static_cast<std::size_t>(j - k);
        std::memmove(&weight[k + 1], &weight[k], moved * sizeof weight[0]);
        std::memmove(&son[k + 1], &son[k], moved * sizeof son[0]);
        weight[k] = w;
        son[k] = static_cast<std::int16_t>(i);
    }
    // Parents are set last, because the insertions above move nodes.
    for (int i = 0; i < kTdNodes; ++i) {
        const int k = son[i];
        parent[k] = static_cast<std::int16_t>(i);
        if (k < kTdNodes) parent[k + 1] = static_cast<std::int16_t>(i);
    }
}

void TdTree::update(int symbol) {
    if (weight[kTdRoot] == kTdMaxWeight) rebuild();
    // Looked up after a possible rebuild, which moves the leaves.
    int c = parent[symbol + kTdNodes];
    do {
        const int w = ++weight[c];
        // In a fresh tree, symbol 0 goes from weight 1 to 2 and swaps with node 313, the last of
        // weight 1. A parent weighs at least w, so a node isn't swapped with its own ancestor.
        if (w > weight[c + 1]) {
            // Swap the node with the last one of a smaller weight.
            int l = c + 1;
            while (w > weight[l + 1]) ++l;
            weight[c] = weight[l];
            weight[l] = static_cast<std::uint16_t>(w);
            const int i = son[c];
            parent[i] = static_cast<std::int16_t>(l);
            if (i < kTdNodes) parent[i + 1] = static_cast<std::int16_t>(l);
            const int j = son[l];
            son[l] = static_cast<std::int16_t>(i);
            parent[j] = static_cast<std::int16_t>(c);
            if (j < kTdNodes) parent[j + 1] = static_cast<std::int16_t>(c);
            son[c] = static_cast<std::int16_t>(j);
            c = l;
        }
        c = parent[c];
    } while (c != 0);
}

namespace {

// How many of the 64 upper values take each length, 3 to 8 bits; codes
// are given in order, each the last plus one at its length.
constexpr int kUppersOfLength[] = {1, 3, 8, 12, 24, 16};

TdDistanceCode makeDistanceCode() {
    TdDistanceCode d = {};
    int value = 0;
    int code = 0;  // left-aligned in 8 bits
    for (int l = 0; l < 6; ++l) {
        const int length = 3 + l;
        for (int n = 0; n < kUppersOfLength[l]; ++n, ++value) {
            d.code[value] = static_cast<std::uint8_t>(code);
            d.length[value] = static_cast<std::uint8_t>(length);
            // A code of 3 bits fills 32 entries, one of 8 bits a single entry; together they fill
            // all 256.
            const int span = 1 << (8 - length);
            for (int b = 0; b < span; ++b) {
                d.upperOf[code + b] = static_cast<std::uint8_t>(value);
                d.lengthOf[code + b] = static_cast<std::uint8_t>(length);
            }
            code += span;
        }
    }
    return d;
}

}  // namespace

const TdDistanceCode& tdDistanceCode() {
    static const TdDistanceCode code = makeDistanceCode();
    return code;
}

void TdExpander::start(PullBytes from, void* pullContext) {
    tree.reset();
    std::memset(ring, ' ', sizeof ring);
    ringAt = kTdRingSize - kTdLongestCopy;
    copyFrom = 0;
    copyLeft = 0;
    ended = false;
    pull = from;
    context = pullContext;
    inputAt = 0;
    inputLength = 0;
    takenBytes = 0;
    held = 0;
    heldBits = 0;
}

int TdExpander::bit() {
    if (heldBits == 0) {
        if (inputAt == inputLength) {
            inputAt = 0;
            inputLength = pull(context, input, sizeof input);
            if (inputLength == 0) return -1;
        }
        held = input[inputAt++];
        // Counts a byte when its first bit is needed, not when it is pulled into the buffer.
        ++takenBytes;
        heldBits = 8;
    }
    --heldBits;
    return static_cast<int>((held >> heldBits) & 1);
}

int TdExpander::bits(int count) {
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const int b = bit();
        if (b < 0) return -1;
        value = value << 1 | b;
    }
    return value;
}

int TdExpander::symbol() {
    int c = tree.son[kTdRoot];
    while (c < kTdNodes) {
        const int b = bit();
        if (b < 0) return -1;
        c = tree.son[c + b];
    }
    c -= kTdNodes;
    // Only after the leaf is reached, since the update may move the nodes being walked.
    tree.update(c);
    return c;
}

int TdExpander::distance() {
    const int first = bits(8);
    if (first < 0) return -1;
    const TdDistanceCode& code = tdDistanceCode();
    // The code and 6 low bits make length + 6 bits, of which 8 are read. With first 0x25 the
    // length is 4 and the upper value 1; two more bits, 10, give low 22 and the result 86.
    const int more = bits(code.lengthOf[first] - 2);
    if (more < 0) return -1;
    const int low = ((first << (code.lengthOf[first] - 2)) | more) & 0x3F;
    return code.upperOf[first] << 6 | low;
}

int TdExpander::next() {
    if (copyLeft == 0 && !ended) {
        const int c = symbol();
        const int back = c >= 256 ? distance() : 0;
        if (c < 0 || back < 0) {
            ended = true;
        } else if (c < 256) {
            ring[ringAt] = static_cast<unsigned char>(c);
            ringAt = (ringAt + 1) & (kTdRingSize - 1);
            return c;
        } else {
            // A stored 0 means the byte just written; the mask wraps a negative index to the
            // ring's end.
            copyFrom = (ringAt - back - 1) & (kTdRingSize - 1);
            // Symbol 256 gives 3 bytes, 313 gives 60.
            copyLeft = c - 255 + kTdThreshold;
        }
    }
    if (ended) return -1;
    const unsigned char c = ring[copyFrom];
    copyFrom = (copyFrom + 1) & (kTdRingSize - 1);
    // Written before the next read, so a copy may overlap its own output: a stored distance of 0
    // repeats the last byte.
    ring[ringAt] = c;
    ringAt = (ringAt + 1) & (kTdRingSize - 1);
    --copyLeft;
    return c;
}

}  // namespace d88
