#include "image/row_synthesis.hpp"

#include "image/row_words.hpp"

#include <cstring>

namespace qrb {

// Works on 64 pixels at a time, on masks of clear pixels (bit set = pixel clear). Every
// rule reads the two coded rows only, so the order of the tests does not matter and the
// pixel-by-pixel rules become bit operations on whole words:
//
// - both rows clear at x: S(x) clear.
// - the rows differ at x, with P clear at x - 1, x, x + 1 (P the row clear at x, Q the
//   other), for x in 3 .. width - 4 only: S(x) clear when Q is clear at x - 1 or x + 1, or
//   at x - 2 with P clear at x + 2, or at x + 2 with P clear at x - 2; S(x - 1) clear when
//   Q is clear at x - 3; S(x + 1) clear when Q is clear at x + 3.
//
// Pixels past the width read as set, which changes nothing: the second rule is confined
// to 3 .. width - 4, where everything it reads lies inside the row.

namespace {

// The clear pixels of word k of a row, within the width; 0 past the row's words.
struct ClearWords {
    const std::uint8_t* row;
    std::uint32_t width;
    std::uint32_t pixelBytes;  // bytes that hold pixels: (width + 7) / 8
    std::uint32_t words;       // words that hold pixels

    std::uint64_t at(std::uint32_t k) const
    {
        if (k >= words) {
            return 0;
        }
        const std::uint32_t byte = 8 * k;
        const std::uint64_t bits =
            pixelBytes - byte >= 8 ? loadWord(row + byte) : loadWordPart(row + byte, pixelBytes - byte);
        const std::uint64_t clear = ~bits;
        return k + 1 < words ? clear : clear & pixelRangeMask(64 * k, 0, width);
    }
};

// Pixel x of the result is pixel x - n of the row (n = 1 .. 3), across the word boundary.
inline std::uint64_t fromLeft(std::uint64_t word, std::uint64_t before, int n)
{
    return (word >> n) | (before << (64 - n));
}

// Pixel x of the result is pixel x + n of the row.
inline std::uint64_t fromRight(std::uint64_t word, std::uint64_t after, int n)
{
    return (word << n) | (after >> (64 - n));
}

// What the neighbour rule clears for the rule positions of one word: at x itself, at
// x - 1 and at x + 1 (still to be moved there).
struct RuleClears {
    std::uint64_t atX = 0;
    std::uint64_t atLeft = 0;
    std::uint64_t atRight = 0;
};

// The clear pixels of a word and of its neighbour words, for reads across the boundary.
struct Window {
    std::uint64_t before, word, after;
};

// `differ`: the rule positions of the word where the rows differ (not 0).
RuleClears neighbourRule(std::uint64_t differ, const Window& u, const Window& l)
{
    const std::uint64_t u1 = fromLeft(u.word, u.before, 1);
    const std::uint64_t u1r = fromRight(u.word, u.after, 1);
    const std::uint64_t l1 = fromLeft(l.word, l.before, 1);
    const std::uint64_t l1r = fromRight(l.word, l.after, 1);
    // P clear at x - 1, x and x + 1, where the rows differ at x.
    const std::uint64_t gateU = differ & u.word & u1 & u1r;
    const std::uint64_t gateL = differ & l.word & l1 & l1r;
    RuleClears clears;
    if ((gateU | gateL) == 0) {
        return clears;
    }
    const std::uint64_t u2 = fromLeft(u.word, u.before, 2);
    const std::uint64_t u3 = fromLeft(u.word, u.before, 3);
    const std::uint64_t l2 = fromLeft(l.word, l.before, 2);
    const std::uint64_t l3 = fromLeft(l.word, l.before, 3);
    const std::uint64_t u2r = fromRight(u.word, u.after, 2);
    const std::uint64_t u3r = fromRight(u.word, u.after, 3);
    const std::uint64_t l2r = fromRight(l.word, l.after, 2);
    const std::uint64_t l3r = fromRight(l.word, l.after, 3);
    clears.atX = (gateU & (l1 | l1r | (l2 & u2r) | (l2r & u2))) | (gateL & (u1 | u1r | (u2 & l2r) | (u2r & l2)));
    clears.atLeft = (gateU & l3) | (gateL & u3);
    clears.atRight = (gateU & l3r) | (gateL & u3r);
    return clears;
}

inline bool sameBytes(const std::uint8_t* a, const std::uint8_t* b)
{
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    return x == y;
}

// Clears the pixels of `clear` in word k of the row (only pixels inside the width are ever
// cleared, so only the row's pixel bytes are touched).
void clearWordPixels(std::uint8_t* synth, std::uint32_t pixelBytes, std::uint32_t k, std::uint64_t clear)
{
    const std::uint32_t byte = 8 * k;
    if (pixelBytes - byte >= 8) {
        storeWord(synth + byte, loadWord(synth + byte) & ~clear);
    } else {
        const std::uint32_t count = pixelBytes - byte;
        storeWordPart(synth + byte, loadWordPart(synth + byte, count) & ~clear, count);
    }
}

} // namespace

void synthesizeRow(const std::uint8_t* upper, const std::uint8_t* lower, std::uint8_t* synth,
                   std::uint32_t width, std::uint32_t bytesPerLine)
{
    const std::uint32_t pixelBytes = width / 8 + ((width & 7) != 0 ? 1 : 0);
    const std::uint32_t words = pixelBytes / 8 + ((pixelBytes & 7) != 0 ? 1 : 0);

    // Set where either row is set, clear where both are clear; past the width all set.
    std::uint32_t i = 0;
    std::uint64_t differ = 0;
    for (; pixelBytes - i >= 8; i += 8) {
        std::uint64_t a;
        std::uint64_t b;
        std::memcpy(&a, upper + i, 8);
        std::memcpy(&b, lower + i, 8);
        differ |= a ^ b;
        a |= b;
        std::memcpy(synth + i, &a, 8);
    }
    for (; i < pixelBytes; ++i) {
        differ |= static_cast<std::uint8_t>(upper[i] ^ lower[i]);
        synth[i] = static_cast<std::uint8_t>(upper[i] | lower[i]);
    }
    if ((width & 7) != 0) {
        synth[pixelBytes - 1] = static_cast<std::uint8_t>(synth[pixelBytes - 1] | (0xFF >> (width & 7)));
    }
    std::memset(synth + pixelBytes, 0xFF, bytesPerLine - pixelBytes);
    if (differ == 0) {
        return;  // identical rows: nothing for the neighbour rule
    }

    // Then the neighbour rule, in the words where the rows differ at a rule position
    // (3 .. width - 4; none below a width of 7).
    const std::uint32_t ruleEnd = width >= 7 ? width - 3 : 0;
    const ClearWords upperClear{upper, width, pixelBytes, words};
    const ClearWords lowerClear{lower, width, pixelBytes, words};
    const std::uint32_t wholeWords = pixelBytes / 8;
    for (std::uint32_t k = 0;; ++k) {
        while (k < wholeWords && sameBytes(upper + 8 * k, lower + 8 * k)) {
            ++k;  // most words of a page: nothing for the rule to do
        }
        if (k >= words) {
            break;
        }
        const std::uint64_t u = upperClear.at(k);
        const std::uint64_t l = lowerClear.at(k);
        const std::uint64_t ruleDiffer = (u ^ l) & pixelRangeMask(64 * k, 3, ruleEnd);
        if (ruleDiffer == 0) {
            continue;
        }
        const Window uWindow{k > 0 ? upperClear.at(k - 1) : 0, u, upperClear.at(k + 1)};
        const Window lWindow{k > 0 ? lowerClear.at(k - 1) : 0, l, lowerClear.at(k + 1)};
        const RuleClears rules = neighbourRule(ruleDiffer, uWindow, lWindow);
        clearWordPixels(synth, pixelBytes, k, rules.atX | (rules.atLeft << 1) | (rules.atRight >> 1));
        if (k > 0 && (rules.atLeft >> 63) != 0) {
            clearWordPixels(synth, pixelBytes, k - 1, 1);
        }
        if ((rules.atRight << 63) != 0) {
            clearWordPixels(synth, pixelBytes, k + 1, std::uint64_t{1} << 63);
        }
    }
}

} // namespace qrb
