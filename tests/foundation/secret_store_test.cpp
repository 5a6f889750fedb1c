#include "foundation/secret_store.h"
#include "foundation/service_keys.h"

#include "support/test_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kavro;
using kavro::test::await;

namespace {

TEST(FileSecretStore, RoundTripInAFileOnlyTheUserCanRead) {
    QTemporaryDir dir;
    const QString path = dir.filePath("config/secrets.json");
    FileSecretStore store(path);
    EXPECT_EQ(await(store.read("token")), std::nullopt);
    await(store.write("token", "s3cret"));
    await(store.write("other", "x"));
    EXPECT_EQ(await(store.read("token")), QString("s3cret"));
    EXPECT_EQ(QFile(path).permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::Permissions());
    await(store.remove("token"));
    EXPECT_EQ(await(FileSecretStore(path).read("token")), std::nullopt);
    EXPECT_EQ(await(FileSecretStore(path).read("other")), QString("x"));
}

TEST(ServiceKeys, EnvironmentOutranksTheStore) {
    MemorySecretStore store;
    await(store.write("openai-api-key", "from-store"));
    qunsetenv("KAVRO_OPENAI_API_KEY");
    EXPECT_EQ(await(readServiceKey(store, ServiceKey::openAI)), QString("from-store"));
    qputenv("KAVRO_OPENAI_API_KEY", "from-env");
    EXPECT_EQ(await(readServiceKey(store, ServiceKey::openAI)), QString("from-env"));
    qunsetenv("KAVRO_OPENAI_API_KEY");
    EXPECT_EQ(await(readServiceKey(store, ServiceKey::retrieval)), std::nullopt);
}

} // namespace
