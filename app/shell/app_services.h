#pragma once

#include "platform/host_channel.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace vexa {

class DatabasePlaybackProgressStore;
class EpgService;
class HostServices;
class LibraryCatalog;
class MediaLibrary;
class ParentalControls;
class PreferenceStore;
class SecureStore;
class UserCollections;
class VaultDatabase;

// The services every screen reaches once the library is open, made once per
// run by the bootstrap and handed to the frame. Screens take what they need
// from here; nothing else builds a second copy of a shared service.
class AppServices : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the bootstrap")
    Q_MOC_INCLUDE("catalog/library_catalog.h")
    Q_MOC_INCLUDE("catalog/user_collections.h")
    Q_MOC_INCLUDE("parental/parental_controls.h")
    Q_MOC_INCLUDE("platform/preference_store.h")
    Q_PROPERTY(vexa::LibraryCatalog *catalog READ catalog CONSTANT)
    Q_PROPERTY(vexa::UserCollections *collections READ collections CONSTANT)
    Q_PROPERTY(vexa::ParentalControls *parental READ parental CONSTANT)
    Q_PROPERTY(vexa::PreferenceStore *preferences READ preferences CONSTANT)

public:
    struct Dependencies
    {
        VaultDatabase *database = nullptr;
        MediaLibrary *library = nullptr;
        DatabasePlaybackProgressStore *progressStore = nullptr;
        PreferenceStore *preferences = nullptr;
        SecureStore *secureStore = nullptr;
        // The host's channel; without one every call answers "not implemented".
        HostChannel::Sender hostSender;
        std::function<void()> requestClose;
        // Fewer PBKDF2 rounds only for tests; the record keeps its own count.
        int parentalIterations = 0;
    };

    explicit AppServices(Dependencies dependencies, QObject *parent = nullptr);
    ~AppServices() override;

    VaultDatabase *database() const { return m_dependencies.database; }
    MediaLibrary *library() const { return m_dependencies.library; }
    DatabasePlaybackProgressStore *progressStore() const { return m_dependencies.progressStore; }
    PreferenceStore *preferences() const { return m_dependencies.preferences; }
    SecureStore *secureStore() const { return m_dependencies.secureStore; }
    ParentalControls *parental() const { return m_parental; }
    EpgService *epg() const { return m_epg; }
    UserCollections *collections() const { return m_collections; }
    // What the home shows now; the home fills it, other pages read it.
    LibraryCatalog *catalog() const { return m_catalog; }
    const HostServices &host() const { return *m_host; }
    // One network access manager for the interface thread's clients.
    QNetworkAccessManager *network() const { return m_network; }

    // Whoever adds, edits, refreshes, removes or restores sources says so
    // here; the home reloads its sources and catalogue.
    Q_INVOKABLE void notifySourcesChanged() { Q_EMIT sourcesChanged(); }

Q_SIGNALS:
    void sourcesChanged();

private:
    Dependencies m_dependencies;
    std::unique_ptr<HostServices> m_host;
    ParentalControls *m_parental;
    EpgService *m_epg;
    UserCollections *m_collections;
    LibraryCatalog *m_catalog;
    QNetworkAccessManager *m_network;
};

} // namespace vexa
