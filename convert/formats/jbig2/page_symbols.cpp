#include "formats/jbig2/page_symbols.hpp"

#include <algorithm>
#include <numeric>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>

namespace qrbconv::jbig2 {

namespace {

// A run of black pixels in a row, first and last column.
struct Run {
    std::uint32_t y;
    std::uint32_t first;
    std::uint32_t last;
};

// Every black run of the page, row by row, left to right; false when there are more than
// `maxRuns`.
bool blackRuns(const GenericSource& source, std::size_t maxRuns, std::vector<Run>& runs,
               std::vector<std::size_t>& rowStarts)
{
    const qrb::Bitmap& pixels = source.pixels;
    const std::uint8_t flip = source.invert ? 0xFF : 0;
    const std::size_t whole = (pixels.width + 7) / 8;
    const auto lastMask = static_cast<std::uint8_t>((pixels.width & 7) != 0 ? 0xFF00u >> (pixels.width & 7) : 0xFF);
    rowStarts.assign(pixels.height + 1, 0);
    for (std::uint32_t y = 0; y < pixels.height; ++y) {
        rowStarts[y] = runs.size();
        const auto row = pixels.row(y);
        bool inRun = false;
        std::uint32_t start = 0;
        for (std::size_t i = 0; i < whole; ++i) {
            auto byte = static_cast<std::uint8_t>(row[i] ^ flip);
            if (i + 1 == whole) {
                byte &= lastMask;
            }
            if ((byte == 0 && !inRun) || (byte == 0xFF && inRun)) {
                continue;
            }
            for (unsigned bit = 0; bit < 8; ++bit) {
                const bool black = ((byte >> (7 - bit)) & 1) != 0;
                const auto x = static_cast<std::uint32_t>(i * 8 + bit);
                if (black && !inRun) {
                    inRun = true;
                    start = x;
                } else if (!black && inRun) {
                    inRun = false;
                    runs.push_back({y, start, x - 1});
                }
            }
        }
        if (inRun) {
            runs.push_back({y, start, pixels.width - 1});
        }
        if (runs.size() > maxRuns) {
            return false;
        }
    }
    rowStarts[pixels.height] = runs.size();
    return true;
}

std::uint32_t rootOf(std::vector<std::uint32_t>& parent, std::uint32_t i)
{
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

// A component's box; its runs are runsInOrder[firstRun, next component's firstRun).
struct Component {
    std::uint32_t left = ~0u;
    std::uint32_t top = ~0u;
    std::uint32_t right = 0;
    std::uint32_t bottom = 0;
    std::uint32_t firstRun = 0;
};

// The run set in `bitmap`, whose top left is the page's (left, top); a byte at a time
// between its ends.
void draw(qrb::Bitmap& bitmap, const Run& run, std::uint32_t left, std::uint32_t top)
{
    const std::uint32_t first = run.first - left;
    const std::uint32_t last = run.last - left;
    std::uint8_t* row = bitmap.row(run.y - top).data();
    const std::uint32_t firstByte = first / 8;
    const std::uint32_t lastByte = last / 8;
    const auto head = static_cast<std::uint8_t>(0xFFu >> (first & 7));
    const auto tail = static_cast<std::uint8_t>(0xFF00u >> ((last & 7) + 1));
    if (firstByte == lastByte) {
        row[firstByte] |= static_cast<std::uint8_t>(head & tail);
        return;
    }
    row[firstByte] |= head;
    std::fill(row + firstByte + 1, row + lastByte, std::uint8_t{0xFF});
    row[lastByte] |= tail;
}

std::string keyOf(const qrb::Bitmap& bitmap)
{
    std::string key(8 + bitmap.bits.size(), '\0');
    for (int i = 0; i < 4; ++i) {
        key[i] = static_cast<char>(bitmap.width >> (8 * i));
        key[4 + i] = static_cast<char>(bitmap.height >> (8 * i));
    }
    std::copy(bitmap.bits.begin(), bitmap.bits.end(), key.begin() + 8);
    return key;
}

} // namespace

std::optional<PageSymbols> pageSymbolsOf(const GenericSource& source, std::size_t maxRuns)
{
    std::vector<std::size_t> rowStarts;
    std::vector<Run> runs;
    if (!blackRuns(source, maxRuns, runs, rowStarts)) {
        return std::nullopt;
    }
    // Runs that touch, side or corner, in rows next to each other are one component, whose
    // root is its first run. Four bytes a run for that and four for the runs in order of
    // their components: the runs' own twelve are most of what finding glyphs takes.
    const auto count = static_cast<std::uint32_t>(runs.size());
    std::vector<std::uint32_t> parent(count);
    std::iota(parent.begin(), parent.end(), 0u);
    for (std::uint32_t y = 1; y < source.pixels.height; ++y) {
        std::size_t above = rowStarts[y - 1];
        for (std::size_t i = rowStarts[y]; i < rowStarts[y + 1]; ++i) {
            while (above < rowStarts[y] && runs[above].last + 1 < runs[i].first) {
                ++above;
            }
            for (std::size_t k = above; k < rowStarts[y] && runs[k].first <= runs[i].last + 1; ++k) {
                const std::uint32_t a = rootOf(parent, static_cast<std::uint32_t>(k));
                const std::uint32_t b = rootOf(parent, static_cast<std::uint32_t>(i));
                if (a != b) {
                    parent[std::max(a, b)] = std::min(a, b);
                }
            }
        }
    }
    // Every run pointing at its root: a parent comes before its runs, so it already does.
    for (std::uint32_t i = 0; i < count; ++i) {
        parent[i] = parent[parent[i]];
    }
    // Then each run's component numbered in place of its root: a root comes before its
    // other runs, so its number is there when they look.
    std::vector<Component> components;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (parent[i] == i) {
            parent[i] = static_cast<std::uint32_t>(components.size());
            components.emplace_back();
        } else {
            parent[i] = parent[parent[i]];
        }
        Component& c = components[parent[i]];
        c.left = std::min(c.left, runs[i].first);
        c.right = std::max(c.right, runs[i].last);
        c.top = std::min(c.top, runs[i].y);
        c.bottom = std::max(c.bottom, runs[i].y);
        ++c.firstRun;  // for now, the count of its runs
    }
    std::uint32_t start = 0;
    for (Component& c : components) {
        start += std::exchange(c.firstRun, start);
    }
    std::vector<std::uint32_t> runsInOrder(count);
    {
        std::vector<std::uint32_t> next(components.size());
        for (std::size_t k = 0; k < components.size(); ++k) {
            next[k] = components[k].firstRun;
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            runsInOrder[next[parent[i]]++] = i;
        }
    }
    const auto runsOf = [&](std::size_t k) {
        const std::uint32_t end = k + 1 < components.size() ? components[k + 1].firstRun : count;
        return std::span<const std::uint32_t>(runsInOrder).subspan(components[k].firstRun, end - components[k].firstRun);
    };

    PageSymbols page;
    std::unordered_map<std::string, std::uint32_t> symbolOf;
    std::vector<qrb::Bitmap> symbols;
    for (std::size_t k = 0; k < components.size(); ++k) {
        const Component& c = components[k];
        const std::uint32_t width = c.right - c.left + 1;
        const std::uint32_t height = c.bottom - c.top + 1;
        if (width > kLargestGlyph || height > kLargestGlyph) {
            if (!page.rest) {
                page.rest.emplace(source.pixels.width, source.pixels.height);
            }
            for (const std::uint32_t r : runsOf(k)) {
                draw(*page.rest, runs[r], 0, 0);
            }
            continue;
        }
        qrb::Bitmap glyph(width, height);
        for (const std::uint32_t r : runsOf(k)) {
            draw(glyph, runs[r], c.left, c.top);
        }
        const auto [at, added] = symbolOf.try_emplace(keyOf(glyph), static_cast<std::uint32_t>(symbols.size()));
        if (added) {
            symbols.push_back(std::move(glyph));
        }
        page.places.push_back({c.left, c.top, at->second});
    }
    // The dictionary's order: by height, then width; the places renumbered to it.
    std::vector<std::uint32_t> order(symbols.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return std::pair(symbols[a].height, symbols[a].width) < std::pair(symbols[b].height, symbols[b].width);
    });
    std::vector<std::uint32_t> renumbered(symbols.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) {
        renumbered[order[i]] = i;
        page.symbols.push_back(std::move(symbols[order[i]]));
    }
    for (SymbolPlace& place : page.places) {
        place.symbol = renumbered[place.symbol];
    }
    const auto bottom = [&](const SymbolPlace& p) { return p.y + page.symbols[p.symbol].height - 1; };
    std::stable_sort(page.places.begin(), page.places.end(), [&](const SymbolPlace& a, const SymbolPlace& b) {
        return std::pair(bottom(a), a.x) < std::pair(bottom(b), b.x);
    });
    return page;
}

} // namespace qrbconv::jbig2
