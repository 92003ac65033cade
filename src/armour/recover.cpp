// The word side of reading a damaged block. The code characters are read as pairs and
// words, and every word is held to the shape of its place in the stream. Where a word
// leaves it, a character added to or lost from the code just before is looked for:
// each trial reading drops one character, or puts a lost one in, at one place in the
// last few words, and is kept only when the words after it stay in shape. A lost
// character's byte comes back when the word's shape leaves only one; else it is U+FFFD,
// as is every word that two fitting trials read differently.
#include <deque>
#include <optional>
#include <utility>

#include "armour.h"
#include "armour_internal.h"
#include "recover.h"

namespace vorn::armour {

using namespace detail;

namespace {

constexpr int kLostChar = -1;  // a character lost from the code: it may have been any
constexpr int kNoChar = -2;    // the code has ended
// How many words before the first one out of shape an added or lost character is
// looked for; a reading one character off leaves the shape within a word or two.
constexpr std::size_t kBackWords = 8;
// How many words past the damage a trial reading must keep in shape to be taken.
constexpr std::size_t kTrialWords = 16;
constexpr std::string_view kMark = "\xEF\xBF\xBD";  // U+FFFD

// True when a correct writer could have written `value` with `marker`: the marker lies
// in a band, and the value character is one its range gives.
bool PairInShape(int value, int marker) {
    if (marker < 33 || marker > 122 || value < 32 || value > 126) return false;
    const Range& range = kRanges[static_cast<std::size_t>(marker - 33) / kMarkerChoices];
    const int byte = (value - range.shift + 512) & 0xFF;
    return RangeOf(byte).band_start == range.band_start;
}

// The bytes a pair may stand for: one for an intact pair, up to 95 when its value
// character was lost, up to 6 when its marker was; none for a pair no writer makes.
std::size_t PairBytes(int value, int marker, std::uint8_t* out) {
    std::size_t n = 0;
    if (value == kLostChar) {
        for (int v = 32; v <= 126; ++v) {
            if (PairInShape(v, marker)) {
                out[n++] =
                    Decode(static_cast<unsigned char>(v), static_cast<unsigned char>(marker));
            }
        }
    } else if (marker == kLostChar) {
        for (const Range& range : kRanges) {
            if (PairInShape(value, range.band_start)) {
                out[n++] = Decode(static_cast<unsigned char>(value),
                                  static_cast<unsigned char>(range.band_start));
            }
        }
    } else if (PairInShape(value, marker)) {
        out[n++] = Decode(static_cast<unsigned char>(value), static_cast<unsigned char>(marker));
    }
    return n;
}

// The place in the payload stream that the next word takes, and what it may be there.
class Shape {
public:
    explicit Shape(const std::vector<std::uint16_t>& passes) : passes_(&passes) {}

    bool Take(std::uint16_t word) {
        const auto diff = static_cast<std::uint16_t>(word - pass_);
        switch (stage_) {
            case Stage::kLead:
                lead_ = word;
                stage_ = Stage::kKeyCheck;
                return true;
            case Stage::kKeyCheck:
                if (static_cast<std::uint16_t>(word - lead_) != kKeyCheckOffset - kLeadOffset)
                    return false;
                for (std::size_t i = 0; i < passes_->size(); ++i) {
                    if (static_cast<std::uint16_t>(word - (*passes_)[i]) == kKeyCheckOffset) {
                        pass_ = (*passes_)[i];
                        stage_ = Stage::kLabel;
                        return true;
                    }
                }
                wrong_key_ = true;
                return false;
            case Stage::kLabel:
                if (diff == kLabelEndOffset) stage_ = Stage::kStamp;
                return diff <= kLabelEndOffset;
            case Stage::kStamp:
                if (++stamp_ == kStampLength) stage_ = Stage::kText;
                return diff <= 0xFF;
            case Stage::kText:
                last_ = word;
                return word == kLineEndWord || word == kEndWord || diff <= 0xFF;
        }
        return false;
    }
    // The stream may end here.
    [[nodiscard]] bool Complete() const { return stage_ == Stage::kText && last_ == kEndWord; }
    [[nodiscard]] bool InText() const { return stage_ == Stage::kText; }
    [[nodiscard]] bool wrong_key() const { return wrong_key_; }
    [[nodiscard]] std::uint16_t pass() const { return pass_; }

private:
    enum class Stage { kLead, kKeyCheck, kLabel, kStamp, kText };
    const std::vector<std::uint16_t>* passes_;
    Stage stage_ = Stage::kLead;
    std::uint16_t pass_ = 0;
    std::uint16_t lead_ = 0;
    std::uint16_t last_ = 0;
    std::size_t stamp_ = 0;
    bool wrong_key_ = false;
};

// The code characters from `at` on, with at most one character dropped or one lost
// character put in before code[edit].
class Cursor {
public:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    Cursor(const std::string& code, std::size_t at, std::size_t edit = kNone, bool drop = false)
        : code_(&code), at_(at), edit_(edit), drop_(drop) {}
    int Next() {
        if (at_ == edit_) {
            edit_ = kNone;
            if (!drop_) return kLostChar;
            ++at_;
        }
        if (at_ >= code_->size()) return kNoChar;
        return static_cast<unsigned char>((*code_)[at_++]);
    }
    [[nodiscard]] std::size_t at() const { return at_; }

private:
    const std::string* code_;
    std::size_t at_;
    std::size_t edit_;
    bool drop_;
};

struct Word {
    std::uint16_t value = 0;
    bool lost = false;      // a lost character left more than one word that fits
    bool restored = false;  // a lost character, its byte given back by the shape
};

enum class Step { kFits, kOut, kEnd };

// Reads the next word into `shape`, which changes only when it fits. A lone character
// at the end is dropped and an odd byte filled with a blank, as the block reader does.
Step NextWord(Cursor& cursor, Shape& shape, Word& word) {
    int c[4];
    std::size_t n = 0;
    while (n < 4 && (c[n] = cursor.Next()) != kNoChar) ++n;
    if (n < 2) return Step::kEnd;
    std::uint8_t low[95];
    std::uint8_t high[95];
    const std::size_t lows = PairBytes(c[0], c[1], low);
    std::size_t highs = 1;
    high[0] = ' ';
    if (n == 4) highs = PairBytes(c[2], c[3], high);
    if (lows == 1 && highs == 1) {
        word = {static_cast<std::uint16_t>(low[0] | (high[0] << 8))};
        return shape.Take(word.value) ? Step::kFits : Step::kOut;
    }
    std::optional<std::pair<std::uint16_t, Shape>> chosen;
    std::size_t fitting = 0;
    for (std::size_t i = 0; i < lows; ++i) {
        for (std::size_t j = 0; j < highs; ++j) {
            const auto value = static_cast<std::uint16_t>(low[i] | (high[j] << 8));
            Shape trial = shape;
            if (!trial.Take(value)) continue;
            ++fitting;
            // Where a lost character leaves a text character or a line end, the text
            // character is the likelier.
            const bool raw = value == kLineEndWord || value == kEndWord;
            if (!chosen || (!raw && (chosen->first == kLineEndWord || chosen->first == kEndWord)))
                chosen.emplace(value, trial);
        }
    }
    if (!chosen) return Step::kOut;
    word = {chosen->first, fitting > 1, fitting == 1};
    shape = chosen->second;
    return Step::kFits;
}

// Where a reading stood before one of its words.
struct Mark {
    std::size_t at;    // its first code character
    std::size_t word;  // its index
    Shape shape;
};

struct Trial {
    Mark from;
    std::vector<Word> words;
    std::size_t next = 0;  // the code character after them
    Shape shape;
    bool drop = false;
};

// Reads up to kTrialWords words from `from` with one edit; the reading if they all fit
// (or the stream ends complete within them).
std::optional<Trial> TryEdit(const std::string& code, const Mark& from, std::size_t edit,
                             bool drop) {
    Trial trial{from, {}, 0, from.shape, drop};
    Cursor cursor(code, from.at, edit, drop);
    Word word;
    while (trial.words.size() < kTrialWords) {
        const Step step = NextWord(cursor, trial.shape, word);
        if (step == Step::kOut) return std::nullopt;
        if (step == Step::kEnd) {
            if (!trial.shape.Complete() || cursor.at() <= edit) return std::nullopt;
            break;
        }
        trial.words.push_back(word);
    }
    trial.next = cursor.at();
    return trial;
}

// The code read as words, repaired where it can be, into `words`; the shape they ended
// in. kOk, kPartial (a cut-off stream or lost words), kDamaged or kWrongKey.
Status ReadWords(const std::string& code, const Layout& layout, std::size_t budget,
                 std::vector<Word>& words, Shape& shape, Repairs& repairs) {
    std::deque<Mark> marks;
    Cursor cursor(code, 0);
    Status status = Status::kOk;
    for (;;) {
        Mark mark{cursor.at(), words.size(), shape};
        Word word;
        const Step step = NextWord(cursor, shape, word);
        if (step == Step::kFits) {
            words.push_back(word);
            marks.push_back(mark);
            if (marks.size() > kBackWords) marks.pop_front();
            continue;
        }
        if (step == Step::kEnd && shape.Complete()) return status;
        marks.push_back(mark);
        // Every place from the oldest mark to the end of the word out of shape, each
        // tried from the mark of the word it falls in.
        std::vector<Trial> fits;
        std::size_t m = 0;
        for (std::size_t at = marks.front().at; at <= mark.at + 4 && at <= code.size(); ++at) {
            while (m + 1 < marks.size() && marks[m + 1].at <= at) ++m;
            for (const bool drop : {true, false}) {
                if (drop && at == code.size()) continue;
                if (!layout.Fits(at, drop)) continue;
                if (budget == 0) return Status::kDamaged;
                --budget;
                if (auto trial = TryEdit(code, marks[m], at, drop)) fits.push_back(*trial);
            }
        }
        marks.clear();
        if (fits.empty()) {
            // A stream cut off inside its text: the text up to the cut, marked there.
            if (step == Step::kEnd && shape.InText()) {
                words.push_back({kEndWord, true, false});
                return Status::kPartial;
            }
            return shape.wrong_key() && words.size() == 1 ? Status::kWrongKey : Status::kDamaged;
        }
        const Trial& taken = fits.front();
        words.resize(taken.from.word);
        words.insert(words.end(), taken.words.begin(), taken.words.end());
        // Words that another fitting trial reads differently are uncertain.
        for (std::size_t k = 1; k < fits.size(); ++k) {
            const Trial& other = fits[k];
            for (std::size_t i = 0; i < other.words.size(); ++i) {
                const std::size_t index = other.from.word + i;
                if (index < words.size() && words[index].value != other.words[i].value) {
                    words[index].lost = true;
                }
            }
        }
        if (taken.drop) ++repairs.dropped;
        shape = taken.shape;
        cursor = Cursor(code, taken.next);
    }
}

// The lines the words carry after the lead and key check words, U+FFFD for each lost
// word.
void LinesOf(const std::vector<Word>& words, std::uint16_t pass, Decrypted& out) {
    Repairs& repairs = out.repairs;
    std::string line;
    bool marked = false;
    const auto end_line = [&] {
        if (marked) repairs.lost_lines.push_back(out.lines.size());
        out.lines.push_back(std::move(line));
        line.clear();
        marked = false;
    };
    enum { kLabel, kStamp, kText } stage = kLabel;
    std::size_t stamp = 0;
    for (std::size_t i = 2; i < words.size(); ++i) {
        const Word& word = words[i];
        const auto diff = static_cast<std::uint16_t>(word.value - pass);
        if (word.restored) ++repairs.restored;
        // The words after a lost one were read with the place it was taken for, so a
        // line end taken there stands; marked, since another reading differed.
        const bool ends_label = stage == kLabel && diff == kLabelEndOffset;
        const bool ends_line = stage == kText && word.value == kLineEndWord;
        const bool ends_text = stage == kText && word.value == kEndWord;
        if (word.lost && (ends_label || ends_line || ends_text)) {
            line.append(kMark);
            marked = true;
            ++repairs.lost;
        }
        if (ends_label) {
            end_line();
            stage = kStamp;
            continue;
        }
        if (ends_line) {
            end_line();
            continue;
        }
        if (ends_text) break;
        if (!word.lost) {
            line.push_back(static_cast<char>(diff & 0xFF));
        } else {
            line.append(kMark);
            marked = true;
            ++repairs.lost;
        }
        if (stage == kStamp && ++stamp == kStampLength) {
            end_line();
            stage = kText;
        }
    }
    end_line();
}

}  // namespace

Decrypted Recover(const std::vector<std::string_view>& lines,
                  const std::vector<std::uint16_t>& passes, Status plain) {
    static constexpr Reading kReadings[] = {{true, false}, {true, true}, {false, false}};
    Decrypted best;
    best.status = Status::kDamaged;
    std::string code;
    std::vector<std::size_t> ends;
    bool first = true;
    bool stripped = false;
    for (const Reading& reading : kReadings) {
        Repairs repairs;
        const Status found = GatherCode(lines, reading, code, repairs, &ends);
        if (found != Status::kOk) {
            best.status = found;
            break;
        }
        // A reading that undoes nothing more than the first reads the same code.
        if (!first && (reading.unstuff ? repairs.stuffed_lines == 0 : !stripped)) continue;
        if (first) stripped = repairs.trailing_blanks > 0;
        // The first reading may repair a damaged spot in every few code lines; the others
        // are for rarer damage and get a fixed number of trials, so that a block the
        // first reading read with marks costs little more.
        const std::size_t budget = 4096 + (first ? code.size() / 8 : 0);
        first = false;
        std::vector<Word> words;
        Shape shape(passes);
        const Status status = ReadWords(code, Layout(ends), budget, words, shape, repairs);
        if (status != Status::kOk && status != Status::kPartial) {
            if (best.status != Status::kPartial && status == Status::kWrongKey)
                best.status = status;
            continue;
        }
        Decrypted read;
        read.repairs = std::move(repairs);
        LinesOf(words, shape.pass(), read);
        read.status = read.repairs.lost == 0 ? Status::kOk : Status::kPartial;
        if (read.status == Status::kOk) return read;
        if (best.status != Status::kPartial || read.repairs.lost < best.repairs.lost)
            best = std::move(read);
    }
    if (best.status == Status::kOk || best.status == Status::kPartial) return best;
    // Nothing read better than the plain reading: its answer stands where it says more.
    switch (plain) {
        case Status::kRanOut:
        case Status::kNoKeyCheck:
        case Status::kWrongKey:
            best.status = plain;
            break;
        case Status::kNoBlock:
        case Status::kIncomplete:
            if (best.status == Status::kNoBlock || best.status == Status::kIncomplete)
                best.status = plain;
            break;
        default:
            if (best.status == Status::kNoBlock || best.status == Status::kIncomplete)
                best.status = Status::kDamaged;
            break;
    }
    best.lines.clear();
    return best;
}

}  // namespace vorn::armour
