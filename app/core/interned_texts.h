#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace vexa {

// A set of distinct texts numbered in order of first appearance, stored
// back to back in one buffer with one blank after each, so that a large set
// costs no allocation per text and a set of words can be scanned as one
// text.
class InternedTexts
{
public:
    InternedTexts();

    // The number of the text, adding it when new.
    quint32 intern(QStringView text);
    std::optional<quint32> find(QStringView text) const;
    QStringView text(quint32 id) const;
    qsizetype size() const { return qsizetype(m_start.size()) - 1; }

    // Every text followed by one blank, in number order.
    const std::vector<char16_t> &buffer() const { return m_buffer; }
    // Where each text starts in buffer(); one more entry than texts.
    const std::vector<quint32> &starts() const { return m_start; }

    // Drops what find() and intern() need once the set is complete.
    void freeze();
    qsizetype memoryUse() const;

private:
    void grow();
    std::optional<size_t> slotOf(QStringView text, quint32 hash) const;

    std::vector<char16_t> m_buffer;
    std::vector<quint32> m_start;
    std::vector<quint32> m_hash;
    std::vector<quint32> m_slots; // open addressing over text numbers + 1
};

} // namespace vexa
