/*
 * Writes a base set and a site set of legal texts into a folder of its own and points
 * VexaLegalDocuments at that folder while the object lives. The folder setting is static, so it
 * also reaches code that is not handed the fixture. Tests can rewrite or remove either file
 * between two loads.
 */
#pragma once

// Legal document sets written into a temporary folder for the gate's tests.

#include "core/json.h"
#include "shell/vexa_legal_documents.h"

#include <QFile>
#include <QTemporaryDir>

namespace vexa::test {

class LegalAssets
{
public:
    LegalAssets()
    {
        Json base = Json::object();
        base["version"] = "2026.1";
        base["date"] = "1 Ocak 2026";
        for (const char *key : { "terms", "privacy", "copyright", "support", "install" }) {
            base[key] = Json::object();
            base[key]["title"] = std::string("Başlık ") + key;
            base[key]["text"] = std::string("Vexa Player metni ") + key;
        }
        Json site = Json::object();
        // Differs from the base's 2026.1, so a test can tell whose version was taken.
        site["version"] = "2026.2";
        site["date"] = "2 Şubat 2026";
        write(base, site);
        VexaLegalDocuments::setAssetFolder(m_dir.path());
    }

    ~LegalAssets()
    {
        // Runs before m_dir deletes the folder, so the static setting does not outlive the files.
        VexaLegalDocuments::setAssetFolder(QStringLiteral(":/qt/qml/Vexa/assets/legal"));
    }

    void write(const Json &base, const Json &site)
    {
        writeRaw(QString::fromUtf16(VexaLegalDocuments::kBaseFile), json::dump(base));
        writeRaw(QString::fromUtf16(VexaLegalDocuments::kSiteFile), json::dump(site));
    }

    void writeRaw(const QString &name, const QByteArray &bytes)
    {
        QFile file(m_dir.filePath(name));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
    }

    void remove(const QString &name) { QFile::remove(m_dir.filePath(name)); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

} // namespace vexa::test
