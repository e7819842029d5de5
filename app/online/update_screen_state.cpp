/*
 * Drives one update page: it asks an UpdateService for a newer release, downloads the offered
 * package, hands it to the installer and shows the outcome as a Turkish status line. The work runs
 * in static coroutines that hold the page through a QPointer, so a page destroyed during a wait is
 * noticed and the task ends without touching it. m_busy keeps check() and act() from starting a
 * second job, a download needs m_offer, and m_downloaded lets a later act() go straight to the
 * installation. The view learns of changes through the single signal changed().
 */
#include "online/update_screen_state.h"

#include "core/detached_task.h"

#include <QCoreApplication>
#include <QCoroTimer>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace vexa {

namespace {

const QString kProduct = u"VA ZIDA RODAVU"_s;
// Begins with a space because it is appended directly to finished sentences.
const QString kKept = u" Mevcut sürüm korunuyor."_s;

QString readyText(const QString &version)
{
    return kProduct + u' ' + version + u" hazır."_s;
}

QString currentText()
{
    return kProduct + u" güncel."_s;
}

// A plain function: the progress lambda must not capture a coroutine's
// parameter.
QCoro::Task<VerifiedPackage> downloadWithProgress(const std::shared_ptr<UpdateService> &service,
    const UpdateRelease &release, const std::shared_ptr<UpdateCancellation> &cancellation,
    QPointer<UpdateScreenState> screen, std::function<void(double)> report)
{
    return service->download(
        release, cancellation, [screen, report](qint64 received, qint64 expected) {
            // A page that is gone gets no report, and a total of zero or less is skipped because
            // it cannot serve as a divisor.
            if (!screen || expected <= 0)
                return;
            // Capped at 0.99 because the size and hash checks still follow the last byte: 50 of
            // 200 bytes report 0.25, 200 of 200 report 0.99.
            report(std::clamp(double(received) / double(expected), 0.0, 0.99));
        });
}

} // namespace

QString UpdateScreenState::unsupportedText()
{
    return u"Bu güncelleme Windows için hazırlanmıştır; bu sistemde kurulmadı ve hiçbir şey "
           u"değiştirilmedi."_s
        + kKept;
}

UpdateScreenState::UpdateScreenState(QObject *parent)
    : QObject(parent)
    , m_versionText(u"…"_s)
    , m_status(u"Hazırlanıyor…"_s)
    , m_quit([](int code) { QCoreApplication::exit(code); })
{
}

UpdateScreenState::~UpdateScreenState()
{
    // Leaving the page ends a running download at its next piece.
    if (m_cancellation)
        m_cancellation->cancel();
}

QVariant UpdateScreenState::service() const
{
    return m_service ? QVariant::fromValue(m_service) : QVariant();
}

void UpdateScreenState::setService(const QVariant &service)
{
    // A QVariant of another type yields a null pointer here; start() then makes a default service.
    setService(service.value<std::shared_ptr<UpdateService>>());
}

void UpdateScreenState::setService(std::shared_ptr<UpdateService> service)
{
    m_service = std::move(service);
    Q_EMIT changed();
}

QVariant UpdateScreenState::release() const
{
    return m_given ? QVariant::fromValue(*m_given) : QVariant();
}

void UpdateScreenState::setRelease(const QVariant &release)
{
    // Anything that is not an UpdateRelease clears the given release. initialize() evaluates it,
    // so it has to be set before start().
    if (release.canConvert<UpdateRelease>())
        m_given = release.value<UpdateRelease>();
    else
        m_given.reset();
    Q_EMIT changed();
}

void UpdateScreenState::setPrompt(bool prompt)
{
    if (m_prompt == prompt)
        return;
    m_prompt = prompt;
    Q_EMIT changed();
}

QString UpdateScreenState::progressText() const
{
    if (!m_progress)
        return {};
    // Turkish puts the percent sign first: 0.128 becomes 12.8, is rounded to 13 and shown as %13.
    return u"%"_s + QString::number(std::lround(*m_progress * 100));
}

QString UpdateScreenState::releaseTitle() const
{
    if (!m_offer)
        return {};
    // A release without a title is named by product and version.
    return m_offer->title.isEmpty() ? kProduct + u' ' + m_offer->version : m_offer->title;
}

QString UpdateScreenState::releaseNotes() const
{
    return m_offer ? m_offer->notes : QString();
}

QString UpdateScreenState::actionLabel() const
{
    // A verified package is already on disk, so the button offers to continue with the
    // installation.
    if (m_downloaded)
        return u"Kuruluma devam et"_s;
    return m_prompt ? u"Güncelle"_s : u"İndir ve güncelle"_s;
}

void UpdateScreenState::start()
{
    if (m_started)
        return;
    m_started = true;
    if (!m_service)
        m_service = std::make_shared<UpdateService>();
    runDetached(initialize(this));
}

void UpdateScreenState::check()
{
    // m_busy starts out true, so check() and act() do nothing until initialize() has cleared it.
    if (m_busy || !m_service)
        return;
    runDetached(runCheck(this));
}

void UpdateScreenState::act()
{
    if (m_busy || !m_offer)
        return;
    // m_downloaded survives a failed installation, which lets the next press retry without
    // downloading again.
    if (m_downloaded)
        runDetached(installVerifiedPackage(this, *m_downloaded));
    else
        runDetached(downloadAndInstall(this));
}

void UpdateScreenState::cancel()
{
    if (!m_cancellation)
        return;
    // Only raises the flag. The download notices it at its next piece or after the retry pause and
    // then reports the cancellation itself.
    m_cancellation->cancel();
    setStatus(u"İptal ediliyor…"_s);
}

QCoro::Task<> UpdateScreenState::initialize(Self self)
{
    try {
        const QString version = self->m_service->currentVersion();
        self->m_versionText = version;
        self->setStatus(u"İmzalı güncelleme kanalı denetleniyor…"_s);
        self->setBusy(false);
        // Without a given release the channel is asked now; a given one is offered only if it is
        // newer than the running version, and no request is made.
        if (!self->m_given) {
            QCoro::Task<> checking = runCheck(self);
            co_await std::move(checking);
            if (!self)
                co_return;
        } else if (compareVersions(self->m_given->version, version) > 0) {
            self->m_offer = self->m_given;
            self->setStatus(readyText(self->m_offer->version));
        } else {
            self->setStatus(currentText());
        }
        // Done last, so that the failure left by an earlier installation replaces the status just
        // set. The offer itself stays in place.
        if (const std::optional<QString> line = self->m_service->previousWindowsInstallFailure())
            self->setStatus(u"Önceki kurulum tamamlanamadı: "_s + *line);
    } catch (const std::exception &) {
        if (self)
            self->fail(u"Güncelleme ayarları okunamadı."_s);
    }
}

QCoro::Task<> UpdateScreenState::runCheck(Self self)
{
    // This reference keeps the service alive across the wait, even if the page is destroyed or
    // receives another service.
    std::shared_ptr<UpdateService> service = self->m_service;
    // Offer and package are dropped together: a package downloaded for the old offer must not be
    // installed under a new one.
    self->m_offer.reset();
    self->m_downloaded.reset();
    self->setBusy(true);
    self->setStatus(u"Yeni sürüm denetleniyor…"_s);
    try {
        QCoro::Task<std::optional<UpdateRelease>> checking = service->check();
        std::optional<UpdateRelease> found = co_await std::move(checking);
        if (!self)
            co_return;
        self->m_offer = std::move(found);
        self->setStatus(self->m_offer ? readyText(self->m_offer->version) : currentText());
    } catch (const UpdateFailure &failure) {
        if (self)
            self->fail(failure.message());
    } catch (const std::exception &) {
        if (self)
            self->fail(u"Sürüm bilgisi alınamadı. İnternet bağlantısını kontrol edin."_s);
    }
    if (self)
        self->setBusy(false);
}

QCoro::Task<> UpdateScreenState::downloadAndInstall(Self self)
{
    std::shared_ptr<UpdateService> service = self->m_service;
    // Copied, because m_offer belongs to the page and may be gone while the download waits.
    const UpdateRelease release = *self->m_offer;
    // A fresh token for each run, since a cancelled one would stop the new download at once. Its
    // presence also makes canCancel() true.
    auto cancellation = std::make_shared<UpdateCancellation>();
    self->m_cancellation = cancellation;
    self->m_progress = 0;
    self->setBusy(true);
    self->setStatus(u"Güncelleme indiriliyor…"_s);
    Self reporter = self;
    auto report = [reporter](double fraction) {
        if (reporter) {
            reporter->m_progress = fraction;
            Q_EMIT reporter->changed();
        }
    };
    std::optional<VerifiedPackage> package;
    try {
        bool retry = false;
        try {
            QCoro::Task<VerifiedPackage> first
                = downloadWithProgress(service, release, cancellation, self, report);
            package = co_await std::move(first);
        } catch (const UpdateCancelled &) {
            throw;
        } catch (const std::exception &) {
            // Only noted here, because C++ forbids co_await inside a catch handler; the pause and
            // second attempt follow outside it. Any std::exception other than a cancellation leads
            // to this one retry.
            retry = true;
        }
        if (retry) {
            if (!self)
                co_return;
            self->m_progress = 0;
            self->setStatus(u"Bağlantı yenileniyor, indirme tekrar deneniyor…"_s);
            QCoro::Task<> pause = QCoro::sleepFor(self->m_timing.retryDelay);
            co_await std::move(pause);
            // The user may have cancelled or left during the pause, when no piece arrives to
            // notice it.
            if (!self || cancellation->isCancelled())
                throw UpdateCancelled();
            QString failure;
            try {
                QCoro::Task<VerifiedPackage> second
                    = downloadWithProgress(service, release, cancellation, self, report);
                package = co_await std::move(second);
            } catch (const UpdateFailure &) {
                // These two already carry their final meaning and pass on unchanged; other errors
                // are wrapped below with their text.
                throw;
            } catch (const UpdateCancelled &) {
                throw;
            } catch (const std::exception &error) {
                failure = QString::fromUtf8(error.what());
                if (failure.isEmpty())
                    failure = u"bilinmeyen aktarım hatası"_s;
            }
            if (!package)
                throw UpdateFailure(u"Paket indirilemedi: "_s + failure);
        }
        // Catches a cancel that came after the last piece had been tested, before the installation
        // begins.
        if (cancellation->isCancelled())
            throw UpdateCancelled();
        if (!self)
            co_return;
        self->m_progress.reset();
        self->m_downloaded = package;
        self->setStatus(u"İmza ve SHA-256 doğrulandı. Kurulum başlatılıyor…"_s);
        // Without the token canCancel() turns false: from here on the installation cannot be
        // cancelled.
        self->m_cancellation.reset();
        QCoro::Task<> installing = installVerifiedPackage(self, *package);
        co_await std::move(installing);
    } catch (const UpdateCancelled &) {
        if (self) {
            self->m_progress.reset();
            self->setStatus(u"İndirme iptal edildi."_s);
        }
    } catch (const UpdateFailure &failure) {
        if (self)
            self->fail(failure.message() + kKept);
    } catch (const std::exception &error) {
        if (self)
            self->fail(u"Güncelleme kurulamadı: "_s + QString::fromUtf8(error.what()) + kKept);
    }
    if (self) {
        // Clears the token only while it is still the one made by this run.
        if (self->m_cancellation == cancellation)
            self->m_cancellation.reset();
        self->setBusy(false);
    }
}

QCoro::Task<> UpdateScreenState::installVerifiedPackage(Self self, VerifiedPackage package)
{
    if (!self)
        co_return;
    std::shared_ptr<UpdateService> service = self->m_service;
    self->m_progress.reset();
    self->setBusy(true);
    self->setStatus(u"Doğrulanmış güncelleme kurulum için hazırlanıyor…"_s);
    try {
        QCoro::Task<QString> installing = service->install(package);
        const QString outcome = co_await std::move(installing);
        if (!self)
            co_return;
        // The helper has started and waits for this process to end. Returning from here leaves
        // m_busy set, so no button starts new work before the exit.
        if (outcome == u"restarting") {
            self->setStatus(u"VA ZIDA RODAVU güncellenip yeniden başlatılıyor…"_s);
            QCoro::Task<> pause = QCoro::sleepFor(self->m_timing.restartDelay);
            co_await std::move(pause);
            // Checked again after the pause; the page may have been destroyed, in which case no
            // quit is issued from here.
            if (self && self->m_quit)
                self->m_quit(0);
            co_return;
        }
    } catch (const UpdateUnsupported &) {
        if (self)
            self->fail(unsupportedText());
    } catch (const UpdateFailure &failure) {
        if (self)
            self->fail(failure.message() + kKept);
    } catch (const std::exception &error) {
        if (self)
            self->fail(u"Güncelleme kurulamadı: "_s + QString::fromUtf8(error.what()) + kKept);
    }
    if (self)
        self->setBusy(false);
}

void UpdateScreenState::fail(const QString &message)
{
    // Sets the three fields before the one signal, so the view sees the message, the free buttons
    // and the cleared progress together.
    m_status = message;
    m_busy = false;
    m_progress.reset();
    Q_EMIT changed();
}

void UpdateScreenState::setStatus(const QString &status)
{
    m_status = status;
    Q_EMIT changed();
}

void UpdateScreenState::setBusy(bool busy)
{
    m_busy = busy;
    Q_EMIT changed();
}

} // namespace vexa
