/*
 * Turns bytes into an LZHUF bit stream and back. The compressor finds earlier copies through a
 * hash of three bytes and writes a literal, or the length of a copy, as a path through an adaptive
 * tree; a copy's distance follows in a fixed code. The expander walks such a tree down by the
 * stream's bits and copies out of a ring of past output. Both begin with the same tree and count a
 * symbol once its path is written or read, so they stay in step without the tree being sent. The
 * stream has no end mark.
 */
#include "td_compress.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace imagebuilder {

namespace {

constexpr int kRing = 4096;
constexpr int kLongest = 60;
constexpr int kShortest = 3;
// 4036: a distance less one is then at most 4035, and 4035 >> 6 is 63, the last of the 64 prefix
// values.
constexpr int kFarthest = kRing - kLongest;
constexpr int kMaxWeight = 0x8000;
constexpr int kChain = 48;

std::size_t at(int i) {
    return static_cast<std::size_t>(i);
}

}  // namespace

// Nodes stand in order of weight, siblings side by side with the first at an even index. A symbol
// is told from a node by adding kNodes, so up is indexed by both. Node 314, the first inner one,
// weighs 2 over leaves 0 and 1; the root, 626, weighs 314.
LzhufTree::LzhufTree() : weight(at(kNodes + 1)), son(at(kNodes)), up(at(kNodes + kSymbols)) {
    for (int i = 0; i < kSymbols; ++i) {
        weight[at(i)] = 1;
        son[at(i)] = i + kNodes;
        up[at(i + kNodes)] = i;
    }
    for (int i = 0, j = kSymbols; j < kNodes; i += 2, ++j) {
        weight[at(j)] = weight[at(i)] + weight[at(i + 1)];
        son[at(j)] = i;
        up[at(i)] = up[at(i + 1)] = j;
    }
    // A sentinel above the largest weight, 0x8000: it stops the searches in counted() at the root.
    weight[at(kNodes)] = 0xFFFF;
    // Ends the climb in counted(): node 0 is nobody's parent, since a parent stands behind its
    // children.
    up[at(kRoot)] = 0;
}

void LzhufTree::halve() {
    // The leaves, in order, their weights halved; then the inner nodes,
    // each pair's parent put where its weight keeps the order.
    std::vector<std::pair<int, int>> nodes;  // weight, son
    for (int i = 0; i < kNodes; ++i) {
        // Rounded up, so that a weight of 1 stays 1 and no leaf falls to 0.
        if (son[at(i)] >= kNodes) nodes.emplace_back((weight[at(i)] + 1) / 2, son[at(i)]);
    }
    // A parent outweighs either child, so it lands behind both, and the indexes already stored as
    // sons do not shift.
    for (int i = 0; static_cast<int>(nodes.size()) < kNodes; i += 2) {
        const int w = nodes[at(i)].first + nodes[at(i + 1)].first;
        auto place = nodes.end();
        while (place != nodes.begin() && w < (place - 1)->first) --place;
        nodes.insert(place, {w, i});
    }
    for (int i = 0; i < kNodes; ++i) {
        weight[at(i)] = nodes[at(i)].first;
        son[at(i)] = nodes[at(i)].second;
    }
    for (int i = 0; i < kNodes; ++i) {
        const int s = son[at(i)];
        up[at(s)] = i;
        if (s < kNodes) up[at(s + 1)] = i;
    }
}

void LzhufTree::counted(int symbol) {
    if (weight[at(kRoot)] == kMaxWeight) halve();
    int node = up[at(symbol + kNodes)];
    do {
        const int w = ++weight[at(node)];
        // Now heavier than its neighbour, the node trades places with the last one lighter than
        // itself, which restores the order. In a new tree the first use of symbol 0 raises node 0
        // to 2 and swaps it with node 313, the last of weight 1.
        if (w > weight[at(node + 1)]) {
            int last = node + 1;
            while (w > weight[at(last + 1)]) ++last;
            std::swap(weight[at(node)], weight[at(last)]);
            const int a = son[at(node)];
            const int b = son[at(last)];
            son[at(node)] = b;
            son[at(last)] = a;
            up[at(a)] = last;
            // An inner node's two children are both told where their parent went.
            if (a < kNodes) up[at(a + 1)] = last;
            up[at(b)] = node;
            if (b < kNodes) up[at(b + 1)] = node;
            node = last;
        }
        node = up[at(node)];
    } while (node != 0);
}

std::vector<int> LzhufTree::pathTo(int symbol) const {
    std::vector<int> bits;
    for (int node = up[at(symbol + kNodes)]; node != kRoot; node = up[at(node)]) {
        // Siblings start at an even index, so the low bit tells the first child from the second,
        // just as the expander adds it to below().
        bits.push_back(node & 1);
    }
    std::reverse(bits.begin(), bits.end());
    return bits;
}

int lzhufDistanceLength(int upper) {
    // 1 value of 3 bits, 3 of 4, 8 of 5, 12 of 6, 24 of 7, 16 of 8.
    static constexpr std::array<int, 6> kFirst = {0, 1, 4, 12, 24, 48};
    int length = 3;
    for (std::size_t l = 1; l < kFirst.size(); ++l) {
        if (upper >= kFirst[l]) length = 3 + static_cast<int>(l);
    }
    return length;
}

// Adds up the room the smaller values take in 8 bits. For 3 that is 32 + 16 + 16 = 64, whose top
// four bits, 0100, are the code.
int lzhufDistanceCode(int upper) {
    int code = 0;
    for (int v = 0; v < upper; ++v) code += 1 << (8 - lzhufDistanceLength(v));
    return code;
}

namespace {

class BitWriter {
public:
    void put(int bit) {
        current = static_cast<std::uint8_t>(current << 1 | bit);
        if (++count == 8) {
            out.push_back(current);
            count = 0;
            current = 0;
        }
    }
    void put(int value, int bits) {
        for (int b = bits - 1; b >= 0; --b) put((value >> b) & 1);
    }
    std::vector<std::uint8_t> finish() {
        while (count != 0) put(0);
        return out;
    }

private:
    std::vector<std::uint8_t> out;
    std::uint8_t current = 0;
    int count = 0;
};

}  // namespace

std::vector<std::uint8_t> lzhufCompress(const std::vector<std::uint8_t>& data) {
    LzhufTree tree;
    BitWriter bits;
    std::vector<int> head(65536, -1);
    std::vector<int> previous(data.size(), -1);
    auto hash = [&](std::size_t i) {
        // Different triples can share a hash, so the bytes themselves are compared before a copy
        // is taken.
        return (data[i] << 8 ^ data[i + 1] << 4 ^ data[i + 2]) & 0xFFFF;
    };
    auto remember = [&](std::size_t i) {
        if (i + 2 >= data.size()) return;
        previous[i] = head[at(hash(i))];
        head[at(hash(i))] = static_cast<int>(i);
    };
    auto emit = [&](int symbol) {
        for (int b : tree.pathTo(symbol)) bits.put(b);
        tree.counted(symbol);
    };
    std::size_t i = 0;
    while (i < data.size()) {
        int bestLength = 0;
        int bestDistance = 0;
        if (i + kShortest <= data.size()) {
            int tries = 0;
            for (int c = head[at(hash(i))]; c >= 0 && tries < kChain;
                 c = previous[at(c)], ++tries) {
                const int distance = static_cast<int>(i) - c;
                // The chain runs from newest to oldest, so whatever follows lies farther still.
                if (distance > kFarthest) break;
                int length = 0;
                // The source may run on into the bytes being coded: ten equal bytes become one
                // literal and a copy of 9 from distance 1.
                while (length < kLongest && i + at(length) < data.size() &&
                       data[at(c) + at(length)] == data[i + at(length)]) {
                    ++length;
                }
                if (length > bestLength) {
                    bestLength = length;
                    bestDistance = distance;
                }
            }
        }
        if (bestLength >= kShortest) {
            emit(255 - kShortest + 1 + bestLength);  // 256 for 3 bytes
            // Distance 200 goes out as 199: upper 3 in the four bits 0100, then 7 in six bits.
            const int position = bestDistance - 1;
            const int upper = position >> 6;
            const int length = lzhufDistanceLength(upper);
            bits.put(lzhufDistanceCode(upper) >> (8 - length), length);
            bits.put(position & 0x3F, 6);
            // Positions inside the copy join the chains too, so later copies can start there.
            for (int k = 0; k < bestLength; ++k) remember(i + at(k));
            i += at(bestLength);
        } else {
            emit(data[i]);
            remember(i);
            ++i;
        }
    }
    return bits.finish();
}

std::vector<std::uint8_t> lzhufExpand(const std::vector<std::uint8_t>& stream) {
    LzhufTree tree;
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> ring(kRing, ' ');
    int r = kRing - kLongest;
    std::size_t bit = 0;
    const std::size_t total = stream.size() * 8;
    auto next = [&]() {
        const int b = (stream[bit / 8] >> (7 - bit % 8)) & 1;
        ++bit;
        return b;
    };
    auto put = [&](std::uint8_t c) {
        out.push_back(c);
        ring[at(r)] = c;
        r = (r + 1) % kRing;
    };
    for (;;) {
        int node = tree.below(LzhufTree::kRoot);
        bool cut = false;
        while (node < LzhufTree::kNodes) {
            if (bit >= total) {
                cut = true;
                break;
            }
            node = tree.below(node + next());
        }
        if (cut) break;
        const int symbol = node - LzhufTree::kNodes;
        tree.counted(symbol);
        if (symbol < 256) {
            put(static_cast<std::uint8_t>(symbol));
            continue;
        }
        // The distance: its prefix code, then six bits.
        int upper = -1;
        int code = 0;
        int length = 0;
        while (upper < 0 && length < 8) {
            if (bit >= total) break;
            code = code << 1 | next();
            ++length;
            for (int v = 0; v < 64; ++v) {
                // No code is the start of another, so at most one value fits.
                if (lzhufDistanceLength(v) == length &&
                    lzhufDistanceCode(v) >> (8 - length) == code) {
                    upper = v;
                }
            }
        }
        if (upper < 0 || bit + 6 > total) break;
        int low = 0;
        for (int b = 0; b < 6; ++b) low = low << 1 | next();
        const int from = r - (upper << 6 | low) - 1;
        // from can be as low as -4096, hence the two remainders. Bytes are put one at a time, so a
        // copy that overlaps its own output reads what it has just written.
        for (int k = 0; k < symbol - 253; ++k) put(ring[at(((from + k) % kRing + kRing) % kRing)]);
    }
    return out;
}

}  // namespace imagebuilder
