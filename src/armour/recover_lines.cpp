// The line side of reading a damaged block: what mail programs and editors do to the
// lines around and between the code characters, undone, and the code characters of
// the block gathered into one string.
#include <algorithm>
#include <cstring>

#include "armour.h"
#include "armour_internal.h"
#include "recover.h"

namespace vorn::armour::detail {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view Trim(std::string_view s) {
    s = TrimRight(s);
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    return s;
}

// Letter case ignored for ASCII letters only, as the header line is found.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// A header or trailer line once blanks around it are gone; letter case is ignored.
bool LooksLike(std::string_view line, std::string_view exact) {
    return EqualNoCase(Trim(line), exact);
}

// The quote marks and indentation before a header line: any run of '>', blanks and
// tabs. Empty when the line is no header line.
bool HeaderPrefix(std::string_view line, std::string& prefix) {
    std::size_t n = 0;
    while (n < line.size() && (line[n] == '>' || IsBlank(line[n]))) ++n;
    if (!EqualNoCase(TrimRight(line.substr(n)), kHeaderLine)) return false;
    prefix.assign(line.substr(0, n));
    return true;
}

// Reads "&lt;" "&gt;" "&amp;" "&quot;" as their characters and a no-break space (C2 A0
// in UTF-8, A0 in Latin-1) as a blank. None of them is a code character.
void Unescape(std::string_view in, std::string& out, Repairs& repairs) {
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}};
    out.clear();
    for (std::size_t i = 0; i < in.size();) {
        const char c = in[i];
        if (c == '&') {
            bool found = false;
            for (const auto& [entity, ch] : kEntities) {
                if (in.substr(i, entity.size()) == entity) {
                    out.push_back(ch);
                    i += entity.size();
                    ++repairs.entities;
                    found = true;
                    break;
                }
            }
            if (found) continue;
        } else if (c == '\xC2' && i + 1 < in.size() && in[i + 1] == '\xA0') {
            out.push_back(' ');
            i += 2;
            ++repairs.no_break_spaces;
            continue;
        } else if (c == '\xA0') {
            out.push_back(' ');
            ++i;
            ++repairs.no_break_spaces;
            continue;
        }
        out.push_back(c);
        ++i;
    }
}

}  // namespace

Status GatherCode(const std::vector<std::string_view>& lines, const Reading& reading,
                  std::string& code, Repairs& repairs, std::vector<std::size_t>* ends) {
    code.clear();
    if (ends != nullptr) ends->clear();
    std::string prefix;
    std::string line;
    std::size_t at = 0;
    Repairs unused;
    for (; at < lines.size(); ++at) {
        Unescape(lines[at], line, unused);
        if (HeaderPrefix(line, prefix)) break;
    }
    if (at == lines.size()) return Status::kNoBlock;
    // An empty quoted line is written as the quote marks alone, without the blank.
    const std::string_view bare_prefix = TrimRight(prefix);
    for (++at; at < lines.size(); ++at) {
        Unescape(lines[at], line, repairs);
        std::string_view text = line;
        if (!prefix.empty()) {
            if (text.substr(0, prefix.size()) == prefix) {
                text.remove_prefix(prefix.size());
                ++repairs.quoted_lines;
            } else if (!bare_prefix.empty() && text.substr(0, bare_prefix.size()) == bare_prefix &&
                       Trim(text.substr(bare_prefix.size())).empty()) {
                text = {};
                ++repairs.quoted_lines;
            }
        }
        if (LooksLike(text, kTrailerLine)) return Status::kOk;
        if (LooksLike(text, kHeaderLine)) {
            code.clear();
            if (ends != nullptr) ends->clear();
            ++repairs.restarts;
            continue;
        }
        if (text.empty()) continue;
        if (Trim(text).empty()) {
            ++repairs.blank_lines;
            continue;
        }
        if (reading.strip_trailing && TrimRight(text).size() != text.size()) {
            text = TrimRight(text);
            ++repairs.trailing_blanks;
        }
        if (reading.unstuff && text.front() == ' ') {
            text.remove_prefix(1);
            ++repairs.stuffed_lines;
        }
        code.append(text);
        if (ends != nullptr) ends->push_back(code.size());
    }
    return Status::kIncomplete;
}

Layout::Layout(const std::vector<std::size_t>& ends) : ends_(ends) {
    if (ends.size() < 2) return;
    std::vector<std::size_t> lengths;
    for (std::size_t i = 0; i + 1 < ends.size(); ++i)
        lengths.push_back(ends[i] - (i == 0 ? 0 : ends[i - 1]));
    std::vector<std::size_t> sorted = lengths;
    std::nth_element(sorted.begin(),
                     sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    const std::size_t median = sorted[sorted.size() / 2];
    const auto same = static_cast<std::size_t>(std::count(lengths.begin(), lengths.end(), median));
    // Lines as written (one code line each) keep their length even where few are left;
    // a length most lines share says nothing where one line in ten differs.
    if (median == 2 * kPairsPerLine || 10 * same >= 9 * lengths.size()) length_ = median;
}

bool Layout::Fits(std::size_t at, bool drop) const {
    if (length_ == 0) return true;
    const std::size_t want = drop ? length_ + 1 : length_ - 1;
    const auto line =
        static_cast<std::size_t>(std::upper_bound(ends_.begin(), ends_.end(), at) - ends_.begin());
    // A lost character at the start of a line may have ended the line before.
    return FitsLine(line, want) ||
           (!drop && line > 0 && ends_[line - 1] == at && FitsLine(line - 1, want));
}

bool Layout::FitsLine(std::size_t line, std::size_t want) const {
    if (line >= ends_.size()) return false;
    const std::size_t length = ends_[line] - (line == 0 ? 0 : ends_[line - 1]);
    // The last line holds whole pairs, so one character more or less makes it odd.
    if (line + 1 == ends_.size()) return length % 2 == 1;
    return length == want;
}

}  // namespace vorn::armour::detail
