#pragma once

#include "core/interned_texts.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace vexa {

// The folded search texts of a catalogue, kept compact: every distinct word
// is stored once, each entry is the sequence of its word ids, and each word
// knows the entries whose title or search text holds it. A search then scans
// the vocabulary, not the catalogue, and visits only entries that can match.
//
// Texts are the output of normalizeSearch: words joined by single blanks.
// An entry whose folded title is not a leading run of words of its search
// text (possible only with unusual blanks), and an entry whose texts were
// replaced after the build, keep their texts as they are and are scored one
// by one.
//
// Built once on any thread, then read on one thread at a time; replace()
// and search() must not run concurrently.
class CatalogTextIndex
{
public:
    CatalogTextIndex();
    ~CatalogTextIndex();
    CatalogTextIndex(const CatalogTextIndex &) = delete;
    CatalogTextIndex &operator=(const CatalogTextIndex &) = delete;

    void reserve(qsizetype entries);
    // Adds the next entry; entries are numbered from 0 in call order.
    void append(const QString &title, const QString &searchable);
    // Prepares the lookups; call once after the last append.
    void finish();
    // Gives an entry new texts; its old words no longer find it.
    void replace(quint32 entry, QString title, QString searchable);

    qsizetype size() const { return qsizetype(m_titleWords.size()); }
    qsizetype vocabularySize() const { return m_words.size(); }

    QString title(quint32 entry) const;
    QString searchable(quint32 entry) const;
    // The distinct words of the search text, in first-appearance order.
    QStringList words(quint32 entry) const;

    // Hands `take` the entries matching the folded query, best first, ties
    // by entry number. A scope, when given, lists the entries to search (all
    // below size()); false, without calling `take`, when it names an entry
    // twice, which the caller then scores itself. The span lives in memory
    // prepared by finish() and is valid only during the call, so that a
    // search touches no fresh memory on the interface thread.
    bool search(const QString &foldedQuery, const std::vector<quint32> *scope,
        const std::function<void(std::span<const quint32>)> &take) const;
    std::optional<std::vector<quint32>> search(
        const QString &foldedQuery, const std::vector<quint32> *scope = nullptr) const;

    // Approximate bytes held, for measurements.
    qsizetype memoryUse() const;

private:
    struct DirectText
    {
        quint32 entry;
        QString title;
        QString searchable;
    };
    struct Scratch;

    QStringView word(quint32 id) const { return m_words.text(id); }
    void joinWords(QString &out, quint32 entry, quint32 count) const;
    // 0: no bonus, 1: the title begins with the query, 2: they are equal.
    int titleBonusKind(quint32 entry, QStringView query) const;
    const DirectText *direct(quint32 entry) const;
    void collectContaining(QStringView token, std::vector<quint32> &out) const;
    void collectOneEdit(QStringView token, std::vector<quint32> &out) const;
    // Sizes the scratch arrays for the whole index and writes every page.
    void prepareScratch(Scratch &scratch) const;

    InternedTexts m_words; // the vocabulary
    std::vector<quint32> m_byLength;
    std::vector<quint32> m_lengthStart;

    // Per entry: its word sequence and how many leading words form its title.
    std::vector<quint32> m_sequence;
    std::vector<quint32> m_entryStart;
    std::vector<quint32> m_titleWords;
    std::vector<char16_t> m_titleInitial; // first code unit of the title, 0 when empty

    // Per word: the entries holding it in their title, in their search text.
    std::vector<quint32> m_titlePostingStart;
    std::vector<quint32> m_titlePostings;
    std::vector<quint32> m_searchPostingStart;
    std::vector<quint32> m_searchPostings;

    std::vector<DirectText> m_direct; // sorted by entry

    mutable std::unique_ptr<Scratch> m_scratch;
    mutable std::atomic_flag m_scratchBusy;
};

// The search tokens of a folded query: split at blanks, empty parts and
// repeats dropped, first occurrence kept.
QList<QStringView> searchTokens(QStringView foldedQuery);

// One entry's score for the tokens and the folded query, none when it does
// not match; computed straight from its texts.
std::optional<quint32> scoreSearchTexts(QStringView title, QStringView searchable,
    const QList<QStringView> &tokens, QStringView foldedQuery);

// True when the texts differ by at most one inserted, removed or substituted
// code unit, or by two neighbouring code units swapped.
bool oneEdit(QStringView a, QStringView b);

} // namespace vexa
