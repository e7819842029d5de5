/*
 * Presents the language choices as a list model in which row 0 is the automatic choice and row n
 * is entry n - 1 of the supported languages. choose() passes the row's code to the shared
 * AppLanguage, whose changed signal comes back through languageChanged() and makes the views read
 * rows and texts again. The marked row is worked out from the current choice on each read.
 */
#include "shell/language_settings_screen_state.h"

#include "shell/app_language.h"

using namespace Qt::Literals::StringLiterals;

namespace vexa {

LanguageSettingsScreenState::LanguageSettingsScreenState(QObject *parent)
    : LanguageSettingsScreenState(AppLanguage::instance(), parent)
{
}

LanguageSettingsScreenState::LanguageSettingsScreenState(AppLanguage *language, QObject *parent)
    : QAbstractListModel(parent)
    , m_language(language)
{
    connect(language, &AppLanguage::changed, this, &LanguageSettingsScreenState::languageChanged);
}

int LanguageSettingsScreenState::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent has no rows. The added one is the automatic row: five
    // languages give six rows.
    return parent.isValid() ? 0 : int(AppLanguage::supportedLanguages().size()) + 1;
}

// Row 1 gives the first language's code; the automatic row gives a null string. The row must be
// below rowCount(), because at() does not check it in a release build.
QString LanguageSettingsScreenState::valueOf(int row) const
{
    return row <= 0 ? QString() : AppLanguage::supportedLanguages().at(row - 1).code;
}

QVariant LanguageSettingsScreenState::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row();
    switch (role) {
    case KeyRole:
        return row == 0 ? u"language-auto"_s : u"language-"_s + valueOf(row);
    case ValueRole:
        return valueOf(row);
    case Qt::DisplayRole:
    case LabelRole:
        // Only the automatic label is translated; a language keeps the name from its own entry.
        return row == 0 ? m_language->qyText(u"Otomatik (cihaz dili)"_s)
                        : AppLanguage::supportedLanguages().at(row - 1).name;
    case MarkedRole:
        return row == markedRow();
    default:
        return {};
    }
}

QHash<int, QByteArray> LanguageSettingsScreenState::roleNames() const
{
    return { { KeyRole, "key" }, { ValueRole, "value" }, { LabelRole, "label" },
        { MarkedRole, "marked" } };
}

QString LanguageSettingsScreenState::title() const
{
    return m_language->qyText(u"Dil"_s);
}

QString LanguageSettingsScreenState::heading() const
{
    return m_language->qyText(u"Arayüz ve içerik dili"_s);
}

QString LanguageSettingsScreenState::note() const
{
    if (m_language->code() == u"tr")
        return u"Bu denemede cihaz içi açıklama çevirisi yalnız telefon ve tablette bulunur. Bu "
               u"cihazda açıklama, kaynağın sağladığı dilde gösterilir."_s;
    return u"In this trial, on-device description translation is available on phones and "
           u"tablets. This device displays source descriptions in their original language."_s;
}

int LanguageSettingsScreenState::markedRow() const
{
    const QString choice = m_language->choiceCode();
    // Starts at 1, so a choice that matches no language code falls through to the automatic row.
    for (int row = 1; row < rowCount(); ++row) {
        if (valueOf(row) == choice)
            return row;
    }
    return 0;
}

void LanguageSettingsScreenState::choose(int row)
{
    if (row < 0 || row >= rowCount() || !m_language)
        return;
    m_language->selectCode(valueOf(row));
}

void LanguageSettingsScreenState::languageChanged()
{
    // No roles are named, which tells views that all of them may have changed: the mark moves and
    // the automatic label is translated anew.
    Q_EMIT dataChanged(index(0), index(rowCount() - 1));
    Q_EMIT textsChanged();
}

} // namespace vexa
