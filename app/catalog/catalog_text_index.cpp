/*
 * Answers ranked word searches over many entries without scanning their texts. append() turns each
 * entry into a run of word ids, and finish() derives from these the length table and the posting
 * lists, so it has to run before a search. search() finds matching words in the vocabulary,
 * follows their postings while stamps count the matched tokens, adds the entries kept as plain
 * texts and sorts by score. Indexed entries and plain texts are scored by separate code whose
 * points have to agree, or entries would rank differently depending on how they are stored.
 */
#include "catalog/catalog_text_index.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace vexa {
namespace {

constexpr char16_t kGap = u' ';
// Marks a posting of an entry whose texts were replaced; the masked value
// keeps each posting list sorted for lookups.
constexpr quint32 kRemovedBit = 0x80000000u;
// m_titleWords of an entry that keeps its own texts.
constexpr quint32 kDirect = std::numeric_limits<quint32>::max();
// Means "no entry yet" in the lastSeen tables of finish().
constexpr quint32 kNone = std::numeric_limits<quint32>::max();

// Calls visit for each non-empty part of text between single blanks;
// answers false (and stops) when the text has an empty part, that is a
// leading, trailing or doubled blank.
template <typename Visit> bool forEachWord(QStringView text, Visit &&visit)
{
    if (text.isEmpty())
        return true;
    qsizetype begin = 0;
    const qsizetype size = text.size();
    // Runs one step past the end so that the last word is closed like the others. "ab cd" yields
    // words at i = 2 and i = 5; "ab " fails at i = 3, where begin is 3 too.
    for (qsizetype i = 0; i <= size; ++i) {
        if (i < size && text[i] != kGap)
            continue;
        if (i == begin)
            return false;
        // Words ahead of a bad blank have already been visited when false is returned, so a caller
        // that stores them has to undo that.
        visit(text.mid(begin, i - begin));
        begin = i + 1;
    }
    return true;
}

} // namespace

// Working arrays of one search. stamp and score are indexed by entry; current, hits and ordered
// hold entry numbers, words holds vocabulary ids, and buckets serves the final sort.
struct CatalogTextIndex::Scratch
{
    std::vector<quint32> stamp;
    std::vector<quint32> score;
    std::vector<quint32> current;
    std::vector<quint32> words;
    std::vector<quint32> hits;
    std::vector<quint32> buckets;
    std::vector<quint32> ordered;
    // Starts at 1 so that a zeroed stamp never equals the base of a search.
    quint32 next = 1;
};

namespace {

// Fresh pages cost a fault each on first touch; a search of a large
// catalogue would pay thousands of them on the interface thread.
void reserveTouched(std::vector<quint32> &v, size_t size)
{
    // resize() writes zeros to the newly added elements, which touches their pages; clear() then
    // empties the vector but keeps its capacity.
    v.resize(size);
    v.clear();
}

} // namespace

void CatalogTextIndex::prepareScratch(Scratch &scratch) const
{
    const auto entryCount = size_t(size());
    scratch.stamp.assign(entryCount, 0);
    scratch.score.assign(entryCount, 0);
    reserveTouched(scratch.current, entryCount);
    reserveTouched(scratch.hits, entryCount);
    reserveTouched(scratch.ordered, entryCount);
    reserveTouched(scratch.words, size_t(vocabularySize()));
    reserveTouched(scratch.buckets, 1024);
}

// The leading 0 gives m_entryStart one element more than there are entries, so entry e covers the
// range from element e up to element e + 1, the last entry included.
CatalogTextIndex::CatalogTextIndex()
    : m_entryStart{ 0 }
{
}

// Defined here because destroying the unique_ptr needs the complete Scratch type.
CatalogTextIndex::~CatalogTextIndex() = default;

void CatalogTextIndex::reserve(qsizetype entries)
{
    m_titleWords.reserve(size_t(entries));
    m_titleInitial.reserve(size_t(entries));
    m_entryStart.reserve(size_t(entries) + 1);
    // A playlist item folds to about a dozen words.
    m_sequence.reserve(size_t(entries) * 12);
}

void CatalogTextIndex::append(const QString &title, const QString &searchable)
{
    const auto entry = quint32(m_titleWords.size());
    const size_t sequenceStart = m_sequence.size();

    // The title is stored as the leading words of the search text, which it
    // is unless unusual blanks were trimmed from one text and not the other.
    quint32 titleWords = 0;
    // The title has to end at a word boundary of the search text: "star" fits "star wars" but not
    // "start".
    bool regular = title.isEmpty()
        || (searchable.startsWith(title)
            && (searchable.size() == title.size() || searchable[title.size()] == kGap));
    if (regular && !title.isEmpty())
        regular = forEachWord(title, [&](QStringView) { ++titleWords; });
    if (regular) {
        regular = forEachWord(
            searchable, [&](QStringView part) { m_sequence.push_back(m_words.intern(part)); });
    }
    if (!regular) {
        // The failed pass may have pushed ids before it met the bad blank. Dropping them leaves
        // this entry an empty range in m_sequence; the interned words stay in the vocabulary.
        m_sequence.resize(sequenceStart);
        m_titleWords.push_back(kDirect);
        // Entry numbers grow with each call, so appending at the end keeps m_direct sorted for the
        // binary searches.
        m_direct.push_back(DirectText{ entry, title, searchable });
    } else {
        m_titleWords.push_back(titleWords);
    }
    m_titleInitial.push_back(title.isEmpty() ? char16_t(0) : title.front().unicode());
    m_entryStart.push_back(quint32(m_sequence.size()));
}

void CatalogTextIndex::finish()
{
    const auto wordCount = quint32(vocabularySize());
    const auto entryCount = quint32(size());

    // Words by length, for the one-edit test of a typed word.
    quint32 longest = 0;
    for (quint32 id = 0; id < wordCount; ++id)
        longest = std::max(longest, quint32(word(id).size()));
    // Counts go one slot beyond their length so that the running sum turns them into start
    // offsets. Word lengths 2, 3, 3 give 0 0 0 1 2, then 0 0 0 1 3: length 2 occupies [0, 1) and
    // length 3 occupies [1, 3).
    m_lengthStart.assign(size_t(longest) + 2, 0);
    for (quint32 id = 0; id < wordCount; ++id)
        ++m_lengthStart[word(id).size() + 1];
    for (size_t i = 1; i < m_lengthStart.size(); ++i)
        m_lengthStart[i] += m_lengthStart[i - 1];
    m_byLength.assign(wordCount, 0);
    {
        // A copy serves as the write cursors, since m_lengthStart itself has to keep the start
        // offsets.
        std::vector<quint32> fill(m_lengthStart.begin(), m_lengthStart.end() - 1);
        for (quint32 id = 0; id < wordCount; ++id)
            m_byLength[fill[word(id).size()]++] = id;
    }

    // Postings: each entry once per distinct word, entries ascending.
    auto buildPostings
        = [&](bool titleOnly, std::vector<quint32> &start, std::vector<quint32> &postings) {
              std::vector<quint32> lastSeen(wordCount, kNone);
              start.assign(size_t(wordCount) + 1, 0);
              // Runs twice with the same visiting order, first to count and then to write, so that
              // each list can be allocated at its exact size. lastSeen is reset each time, or the
              // second pass would take the entries of the first as seen.
              auto forEachDistinct = [&](auto &&visit) {
                  std::fill(lastSeen.begin(), lastSeen.end(), kNone);
                  for (quint32 entry = 0; entry < entryCount; ++entry) {
                      // kDirect is a marker, not a word count, and such entries are scored from
                      // their texts instead.
                      if (m_titleWords[entry] == kDirect)
                          continue;
                      const quint32 begin = m_entryStart[entry];
                      const quint32 end
                          = titleOnly ? begin + m_titleWords[entry] : m_entryStart[entry + 1];
                      for (quint32 i = begin; i < end; ++i) {
                          const quint32 id = m_sequence[i];
                          // Entries are walked one after another, so remembering the last one per
                          // word is enough to drop repeats within an entry.
                          if (lastSeen[id] == entry)
                              continue;
                          lastSeen[id] = entry;
                          visit(id, entry);
                      }
                  }
              };
              forEachDistinct([&](quint32 id, quint32) { ++start[id + 1]; });
              for (size_t i = 1; i < start.size(); ++i)
                  start[i] += start[i - 1];
              postings.assign(start.back(), 0);
              std::vector<quint32> fill(start.begin(), start.end() - 1);
              forEachDistinct([&](quint32 id, quint32 entry) { postings[fill[id]++] = entry; });
          };
    buildPostings(true, m_titlePostingStart, m_titlePostings);
    buildPostings(false, m_searchPostingStart, m_searchPostings);

    // Interning is over; what stays is read-only.
    m_words.freeze();
    m_sequence.shrink_to_fit();

    m_scratch = std::make_unique<Scratch>();
    prepareScratch(*m_scratch);
}

// Binary search in m_direct; null when the entry has no plain texts. An entry marked kDirect has a
// record there, which is why title(), searchable() and words() use the result unchecked.
const CatalogTextIndex::DirectText *CatalogTextIndex::direct(quint32 entry) const
{
    const auto found = std::lower_bound(m_direct.begin(), m_direct.end(), entry,
        [](const DirectText &d, quint32 e) { return d.entry < e; });
    return found != m_direct.end() && found->entry == entry ? &*found : nullptr;
}

// Moves the entry to m_direct. Its old postings are flagged rather than erased, since erasing
// would shift the start offsets of the following words. Entry numbers have to stay below
// kRemovedBit. m_titleInitial keeps its old value, which search() reads only for entries reached
// through postings.
void CatalogTextIndex::replace(quint32 entry, QString title, QString searchable)
{
    if (m_titleWords[entry] != kDirect) {
        auto removeFrom = [entry](std::vector<quint32> &postings, quint32 begin, quint32 end) {
            const auto first = postings.begin() + begin;
            const auto last = postings.begin() + end;
            const auto found = std::lower_bound(first, last, entry,
                [](quint32 value, quint32 e) { return (value & ~kRemovedBit) < e; });
            // A word that occurs twice in the entry is already flagged at its second visit; the
            // unmasked comparison then fails and nothing is written.
            if (found != last && *found == entry)
                *found |= kRemovedBit;
        };
        const quint32 begin = m_entryStart[entry];
        const quint32 end = m_entryStart[entry + 1];
        for (quint32 i = begin; i < end; ++i) {
            const quint32 id = m_sequence[i];
            removeFrom(m_searchPostings, m_searchPostingStart[id], m_searchPostingStart[id + 1]);
            // The title is the leading part of the sequence, so only those words have title
            // postings for this entry.
            if (i < begin + m_titleWords[entry])
                removeFrom(m_titlePostings, m_titlePostingStart[id], m_titlePostingStart[id + 1]);
        }
        // Set after the loop, which still needs the old title word count.
        m_titleWords[entry] = kDirect;
    }
    const auto place = std::lower_bound(m_direct.begin(), m_direct.end(), entry,
        [](const DirectText &d, quint32 e) { return d.entry < e; });
    // A second replacement only overwrites the texts; a first one is inserted at the place that
    // keeps m_direct sorted.
    if (place != m_direct.end() && place->entry == entry) {
        place->title = std::move(title);
        place->searchable = std::move(searchable);
    } else {
        m_direct.insert(place, DirectText{ entry, std::move(title), std::move(searchable) });
    }
}

void CatalogTextIndex::joinWords(QString &out, quint32 entry, quint32 count) const
{
    const quint32 begin = m_entryStart[entry];
    // Counts the blanks between the words first, so that a single reservation covers the whole
    // text.
    qsizetype length = count > 0 ? qsizetype(count) - 1 : 0;
    for (quint32 i = begin; i < begin + count; ++i)
        length += word(m_sequence[i]).size();
    out.reserve(length);
    for (quint32 i = begin; i < begin + count; ++i) {
        if (i > begin)
            out.append(QChar(kGap));
        out.append(word(m_sequence[i]));
    }
}

QString CatalogTextIndex::title(quint32 entry) const
{
    if (m_titleWords[entry] == kDirect)
        return direct(entry)->title;
    QString out;
    joinWords(out, entry, m_titleWords[entry]);
    return out;
}

QString CatalogTextIndex::searchable(quint32 entry) const
{
    if (m_titleWords[entry] == kDirect)
        return direct(entry)->searchable;
    QString out;
    joinWords(out, entry, m_entryStart[entry + 1] - m_entryStart[entry]);
    return out;
}

QStringList CatalogTextIndex::words(quint32 entry) const
{
    QStringList out;
    // Holds views, not copies; they stay valid because the texts they point into belong to the
    // index.
    QSet<QStringView> seen;
    if (m_titleWords[entry] == kDirect) {
        const QString &text = direct(entry)->searchable;
        for (QStringView part : QStringView(text).split(kGap, Qt::SkipEmptyParts)) {
            if (!seen.contains(part)) {
                seen.insert(part);
                out.append(part.toString());
            }
        }
        return out;
    }
    for (quint32 i = m_entryStart[entry]; i < m_entryStart[entry + 1]; ++i) {
        const QStringView part = word(m_sequence[i]);
        if (!seen.contains(part)) {
            seen.insert(part);
            out.append(part.toString());
        }
    }
    return out;
}

// Compares the query with the title word by word, without building the title. For the title "star
// wars", "star w" matches "star", then the blank, then the first unit of "wars" and gives 1, while
// "star wars" gives 2.
int CatalogTextIndex::titleBonusKind(quint32 entry, QStringView query) const
{
    const quint32 begin = m_entryStart[entry];
    const quint32 count = m_titleWords[entry];
    qsizetype position = 0;
    for (quint32 j = 0; j < count; ++j) {
        if (j > 0) {
            // In range, because the previous word was passed only when the query had more units
            // left than that word.
            if (query[position] != kGap)
                return 0;
            ++position;
        }
        const QStringView part = word(m_sequence[begin + j]);
        const qsizetype rest = query.size() - position;
        if (rest <= part.size()) {
            if (part.left(rest) != query.mid(position))
                return 0;
            // Equality needs the query to end exactly where the last title word ends; "star"
            // against "star wars" is only a beginning.
            return rest == part.size() && j + 1 == count ? 2 : 1;
        }
        if (query.mid(position, part.size()) != part)
            return 0;
        position += part.size();
    }
    // Reached when the query goes on after the last title word, or when the title has no words.
    return 0;
}

// Searches the joined text of the vocabulary in one sweep and appends the id of each word that
// contains the token, once and in ascending order.
void CatalogTextIndex::collectContaining(QStringView token, std::vector<quint32> &out) const
{
    const char16_t *haystack = m_words.buffer().data();
    const auto size = qsizetype(m_words.buffer().size());
    const std::vector<quint32> &starts = m_words.starts();
    const qsizetype length = token.size();
    if (length == 0 || length > size)
        return;
    const auto *needle = reinterpret_cast<const char16_t *>(token.utf16());
    auto record = [&](qsizetype at) {
        // The word holding a hit is the one before the first start beyond it. With starts 0, 5, 9
        // a hit at 6 finds 9 at index 2, so the id is 1 and the scan goes on at 9. Skipping the
        // rest of the word is what keeps ids unique.
        const auto next = std::upper_bound(starts.begin(), starts.end(), quint32(at));
        out.push_back(quint32(next - starts.begin() - 1));
        return qsizetype(*next); // resume at the following word
    };
    // A single unit would make the shifting search advance by one at each step, so a plain find
    // does the work.
    if (length == 1) {
        const char16_t wanted = needle[0];
        for (qsizetype at = 0; at < size;) {
            const auto *hit = std::find(haystack + at, haystack + size, wanted);
            if (hit == haystack + size)
                break;
            at = record(hit - haystack);
        }
        return;
    }
    // Horspool's search with the shift table keyed by the low byte of a code
    // unit: a shared slot only makes some shifts shorter.
    std::array<qsizetype, 256> shift;
    shift.fill(length);
    // The last unit is left out, which keeps each shift at 1 or more. "abca" gives a = 3, b = 2, c
    // = 1 and 4 for slots no unit maps to; a later unit overwrites its slot with a smaller shift.
    for (qsizetype i = 0; i + 1 < length; ++i)
        shift[needle[i] & 0xFF] = length - 1 - i;
    const char16_t last = needle[length - 1];
    const size_t headBytes = size_t(length - 1) * sizeof(char16_t);
    for (qsizetype at = 0; at <= size - length;) {
        const char16_t probe = haystack[at + length - 1];
        if (probe == last && std::memcmp(haystack + at, needle, headBytes) == 0)
            at = record(at);
        else
            at += shift[probe & 0xFF];
    }
}

void CatalogTextIndex::collectOneEdit(QStringView token, std::vector<quint32> &out) const
{
    const qsizetype length = token.size();
    const qsizetype longest = qsizetype(m_lengthStart.size()) - 2;
    // Lengths more than one apart cannot be one edit apart, so at most three length groups are
    // tested. The upper bound keeps l + 1 inside m_lengthStart.
    for (qsizetype l = std::max<qsizetype>(1, length - 1); l <= std::min(longest, length + 1);
         ++l) {
        for (quint32 i = m_lengthStart[l]; i < m_lengthStart[l + 1]; ++i) {
            if (oneEdit(token, word(m_byLength[i])))
                out.push_back(m_byLength[i]);
        }
    }
}

std::optional<std::vector<quint32>> CatalogTextIndex::search(
    const QString &foldedQuery, const std::vector<quint32> *scope) const
{
    std::vector<quint32> found;
    // The span is valid only during the callback, so the result is copied out of the scratch
    // memory.
    if (!search(foldedQuery, scope, [&found](std::span<const quint32> ordered) {
            found.assign(ordered.begin(), ordered.end());
        }))
        return std::nullopt;
    return found;
}

bool CatalogTextIndex::search(const QString &foldedQuery, const std::vector<quint32> *scope,
    const std::function<void(std::span<const quint32>)> &take) const
{
    const QList<QStringView> tokens = searchTokens(foldedQuery);
    const auto entryCount = quint32(size());

    // The scratch arrays live with the index, prepared by finish(), so that
    // a search allocates nothing in proportion to the catalogue; a
    // concurrent caller gets its own.
    std::unique_ptr<Scratch> local;
    Scratch *scratch = nullptr;
    // Whoever sets the flag first owns m_scratch until the search returns. The flag is still held
    // while `take` runs, so a search started from inside it works on its own arrays.
    const bool owned = !m_scratchBusy.test_and_set(std::memory_order_acquire);
    if (owned) {
        if (!m_scratch) {
            m_scratch = std::make_unique<Scratch>();
            prepareScratch(*m_scratch);
        }
        scratch = m_scratch.get();
    } else {
        local = std::make_unique<Scratch>();
        prepareScratch(*local);
        scratch = local.get();
    }
    // Gives the scratch back on each way out, early returns and exceptions included; with a local
    // scratch the flag is null and nothing is cleared.
    struct Release
    {
        std::atomic_flag *flag;
        ~Release()
        {
            if (flag)
                flag->clear(std::memory_order_release);
        }
    } release{ owned ? &m_scratchBusy : nullptr };

    std::vector<quint32> &ordered = scratch->ordered;
    // A query without words matches everything: a scope is handed back in its own order and
    // without the check for repeats, otherwise all entries by number.
    if (tokens.isEmpty()) {
        if (scope) {
            take(*scope);
        } else {
            ordered.resize(entryCount);
            for (quint32 i = 0; i < entryCount; ++i)
                ordered[i] = i;
            take(ordered);
        }
        return true;
    }

    std::vector<quint32> &stamp = scratch->stamp;
    std::vector<quint32> &score = scratch->score;
    if (stamp.size() != entryCount) {
        stamp.assign(entryCount, 0);
        score.assign(entryCount, 0);
    }
    // Stamps say how many tokens an entry has matched in this search; they
    // grow from search to search, so nothing is cleared between searches.
    const auto tokenCount = quint32(tokens.size());
    // Before the counter could wrap, stamps restart from zero; otherwise old stamps might equal
    // those of a new search.
    if (scratch->next > std::numeric_limits<quint32>::max() - tokenCount - 2) {
        std::fill(stamp.begin(), stamp.end(), 0);
        scratch->next = 1;
    }
    const quint32 base = scratch->next;
    // Reserves the values base to base + tokenCount. Two tokens with base 1 use 1, 2 and 3, and
    // the next search starts at 4, above each older stamp. It happens before the scope is stamped,
    // so a search given up there leaves no stamp that a later one could mistake for its own.
    scratch->next += tokenCount + 1;
    const bool everything = scope == nullptr;
    if (scope) {
        for (quint32 entry : *scope) {
            // base means "in scope, nothing matched yet"; finding it already set means the entry
            // was listed before.
            if (stamp[entry] == base)
                return false;
            stamp[entry] = base;
        }
    }

    std::vector<quint32> &current = scratch->current;
    std::vector<quint32> &matched = scratch->words;
    current.clear();
    for (quint32 k = 0; k < tokenCount; ++k) {
        const QStringView token = tokens[qsizetype(k)];
        const quint32 wanted = base + k;
        const quint32 next = wanted + 1;
        const bool first = k == 0;
        // Refilled for each token, so after the loop it holds just the entries that matched every
        // one.
        current.clear();
        auto admit = [&](const std::vector<quint32> &postings, quint32 begin, quint32 end,
                         quint32 points) {
            for (quint32 i = begin; i < end; ++i) {
                const quint32 entry = postings[i];
                if (entry & kRemovedBit)
                    continue;
                const quint32 seen = stamp[entry];
                // Without a scope nothing was stamped beforehand, so the first token accepts any
                // older stamp. Otherwise the stamp has to show exactly the tokens before this one.
                // An entry already admitted for this token carries `next` and is skipped, so its
                // first and highest points stand.
                if (everything && first ? seen >= next : seen != wanted)
                    continue;
                stamp[entry] = next;
                // The first token overwrites the score, which may be left over from an earlier
                // search.
                score[entry] = (first ? 0 : score[entry]) + points;
                current.push_back(entry);
            }
        };
        matched.clear();
        collectContaining(token, matched);
        // Title postings come first, then the search text, then near misses: as an entry counts
        // once per token, this order gives it the best of 10, 3 and 1.
        for (quint32 id : matched)
            admit(m_titlePostings, m_titlePostingStart[id], m_titlePostingStart[id + 1], 10);
        for (quint32 id : matched)
            admit(m_searchPostings, m_searchPostingStart[id], m_searchPostingStart[id + 1], 3);
        // Shorter tokens match by containment only; scoreSearchTexts() uses the same limit.
        if (token.size() >= 4) {
            matched.clear();
            collectOneEdit(token, matched);
            for (quint32 id : matched)
                admit(m_searchPostings, m_searchPostingStart[id], m_searchPostingStart[id + 1], 1);
        }
        // Once a token matches nothing, no indexed entry can reach `final`; the plain texts are
        // still scored below.
        if (current.empty())
            break;
    }
    const quint32 final = base + tokenCount;

    // A title that begins with the query holds every token, so only entries
    // whose every token hit the title, and whose title starts with the
    // query's first letter, can earn a bonus.
    const quint32 allInTitle = 10 * tokenCount;
    const char16_t initial = foldedQuery.front().unicode();
    for (quint32 entry : current) {
        if (score[entry] != allInTitle || m_titleInitial[entry] != initial)
            continue;
        const int bonus = titleBonusKind(entry, foldedQuery);
        score[entry] += bonus == 2 ? 100 : bonus == 1 ? 30 : 0;
    }
    for (const DirectText &text : m_direct) {
        // Entries in m_direct have no live postings, so the token loop has not moved their stamp
        // and it still tells whether they are in scope.
        if (!everything && stamp[text.entry] != base)
            continue;
        const std::optional<quint32> points
            = scoreSearchTexts(text.title, text.searchable, tokens, foldedQuery);
        if (!points)
            continue;
        // Stamped like an indexed match, so that the scan over all entries below finds it too.
        stamp[text.entry] = final;
        score[text.entry] = *points;
        current.push_back(text.entry);
    }

    // Best first, ties by entry number: the hits in entry order, then a
    // stable counting sort by score (scores span a small range).
    std::vector<quint32> &hits = scratch->hits;
    hits.clear();
    // Both ways give ascending entry numbers. Many hits are gathered by scanning the stamps, few
    // by sorting: with 1000 entries, 126 hits scan and 125 sort.
    if (current.size() * 8 > entryCount) {
        hits.reserve(current.size());
        for (quint32 entry = 0; entry < entryCount; ++entry) {
            if (stamp[entry] == final)
                hits.push_back(entry);
        }
    } else {
        hits.assign(current.begin(), current.end());
        std::sort(hits.begin(), hits.end());
    }
    if (hits.size() < 2) {
        take(hits);
        return true;
    }
    quint32 low = std::numeric_limits<quint32>::max();
    quint32 high = 0;
    for (quint32 entry : hits) {
        low = std::min(low, score[entry]);
        high = std::max(high, score[entry]);
    }
    std::vector<quint32> &buckets = scratch->buckets;
    // Slots are keyed by distance from the best score, so the best come first. Entries 3, 5, 8
    // scoring 10, 40, 10 need 32 slots; after summing, slot 0 holds 0 and slot 30 holds 1, which
    // places 5 first, then 3 and 8.
    buckets.assign(size_t(high - low) + 2, 0);
    for (quint32 entry : hits)
        ++buckets[high - score[entry] + 1];
    for (size_t i = 1; i < buckets.size(); ++i)
        buckets[i] += buckets[i - 1];
    ordered.resize(hits.size());
    // Going through hits in entry order is what keeps equal scores sorted by entry number.
    for (quint32 entry : hits)
        ordered[buckets[high - score[entry]]++] = entry;
    take(ordered);
    return true;
}

qsizetype CatalogTextIndex::memoryUse() const
{
    // Counts capacity rather than size, since reserved memory is held as well.
    auto bytes = [](const auto &v) { return qsizetype(v.capacity() * sizeof(v[0])); };
    qsizetype total = m_words.memoryUse() + bytes(m_byLength) + bytes(m_lengthStart)
        + bytes(m_sequence) + bytes(m_entryStart) + bytes(m_titleWords) + bytes(m_titleInitial)
        + bytes(m_titlePostingStart) + bytes(m_titlePostings) + bytes(m_searchPostingStart)
        + bytes(m_searchPostings);
    for (const DirectText &text : m_direct)
        total += qsizetype(sizeof(DirectText)) + (text.title.size() + text.searchable.size()) * 2;
    if (m_scratch) {
        total += bytes(m_scratch->stamp) + bytes(m_scratch->score) + bytes(m_scratch->current)
            + bytes(m_scratch->hits) + bytes(m_scratch->ordered) + bytes(m_scratch->words);
    }
    return total;
}

// The tokens are views into the query, whose text has to outlive them.
QList<QStringView> searchTokens(QStringView foldedQuery)
{
    QList<QStringView> tokens;
    QSet<QStringView> seen;
    for (QStringView part : foldedQuery.split(kGap, Qt::SkipEmptyParts)) {
        if (seen.contains(part))
            continue;
        seen.insert(part);
        tokens.append(part);
    }
    return tokens;
}

// Gives the points search() gives through postings. With the title "star wars" and the search text
// "star wars 1977", the query "star 1977" scores 10 + 3 = 13 and "star wars" scores 20 + 100 =
// 120.
std::optional<quint32> scoreSearchTexts(QStringView title, QStringView searchable,
    const QList<QStringView> &tokens, QStringView foldedQuery)
{
    quint32 score = 0;
    for (QStringView token : tokens) {
        if (title.contains(token)) {
            score += 10;
        } else if (searchable.contains(token)) {
            score += 3;
        } else {
            bool near = false;
            if (token.size() >= 4) {
                for (QStringView part : searchable.tokenize(kGap, Qt::SkipEmptyParts)) {
                    if (oneEdit(token, part)) {
                        near = true;
                        break;
                    }
                }
            }
            // One unmatched token rejects the entry, however well the others fit.
            if (!near)
                return std::nullopt;
            score += 1;
        }
    }
    // The bonus compares the whole query, blanks and repeated words included, not the reduced
    // token list.
    if (title == foldedQuery)
        score += 100;
    else if (title.startsWith(foldedQuery))
        score += 30;
    return score;
}

bool oneEdit(QStringView a, QStringView b)
{
    const qsizetype la = a.size();
    const qsizetype lb = b.size();
    if (la - lb > 1 || lb - la > 1)
        return false;
    qsizetype i = 0;
    while (i < la && i < lb && a[i] == b[i])
        ++i;
    // One text is used up and the lengths differ by at most one, so the texts are equal or one has
    // a single unit more at its end.
    if (i == la || i == lb)
        return true;
    if (la == lb) {
        if (a.mid(i + 1) == b.mid(i + 1))
            return true;
        // Two neighbours swapped: "stra" and "star" part at i = 2, where r and a cross over, and
        // nothing is left to compare.
        return i + 1 < la && a[i] == b[i + 1] && a[i + 1] == b[i] && a.mid(i + 2) == b.mid(i + 2);
    }
    const QStringView longer = la > lb ? a : b;
    const QStringView shorter = la > lb ? b : a;
    // Drops the extra unit of the longer text at the first difference: "wars" and "was" part at i
    // = 2, and "s" equals "s".
    return longer.mid(i + 1) == shorter.mid(i);
}

} // namespace vexa
