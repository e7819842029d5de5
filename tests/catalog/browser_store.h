#pragma once

// A real library database in a temporary folder with the viewer's
// collections over it; closing the database makes every later write fail.

#include "catalog/user_collections.h"
#include "library/vault_database.h"
#include "platform/secure_store.h"
#include "support/async_test.h"

#include <QTemporaryDir>

#include <memory>

namespace vexa::test {

struct CollectionsStore
{
    CollectionsStore()
    {
        VaultDatabase::Options options;
        options.folder = dir.path();
        database = await(VaultDatabase::open(&secrets, options));
        collections = std::make_unique<UserCollections>(database.get());
        await(collections->load());
    }

    ~CollectionsStore()
    {
        collections.reset();
        if (open)
            await(database->close());
    }

    void breakStore()
    {
        await(database->close());
        open = false;
    }

    QTemporaryDir dir;
    MemorySecureStore secrets;
    std::unique_ptr<VaultDatabase> database;
    std::unique_ptr<UserCollections> collections;
    bool open = true;
};

} // namespace vexa::test
