#pragma once

// A link opener for tests: records every address and answers as told,
// optionally only after a delay. Installs itself while it lives.

#include "platform/link_opener.h"

#include <QCoroTimer>
#include <QList>
#include <QTimer>

#include <chrono>

namespace vexa::test {

class ScriptedLinkOpener : public LinkOpener
{
public:
    ScriptedLinkOpener() { LinkOpener::setInstance(this); }
    ~ScriptedLinkOpener() override { LinkOpener::setInstance(nullptr); }

    QCoro::Task<bool> open(QUrl url, Target target) override
    {
        opened.append(url);
        targets.append(target);
        const bool result = answer;
        if (delay.count() > 0) {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(delay);
            co_await timer;
        }
        co_return result;
    }

    bool answer = true;
    std::chrono::milliseconds delay{ 0 };
    QList<QUrl> opened;
    QList<Target> targets;
};

} // namespace vexa::test
