// SPDX-License-Identifier: GPL-3.0-or-later
// The TLS identity: made once, kept private, never taken from a file that
// someone else could have put there or read.
#include "fakes/temp_folder.h"
#include "remote/certificate.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace kestle::remote {
namespace {

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// What openssl's own tool says the fingerprint is.
std::string opensslFingerprint(const std::filesystem::path& pem) {
    const std::string cmd = "openssl x509 -noout -fingerprint -sha256 -in '" + pem.string() + "'";
    std::FILE* p = ::popen(cmd.c_str(), "r");
    if (!p)
        return {};
    std::array<char, 256> buf{};
    std::string out;
    while (std::fgets(buf.data(), buf.size(), p))
        out += buf.data();
    ::pclose(p);
    const auto eq = out.find('=');
    return eq == std::string::npos ? std::string() : out.substr(eq + 1, 95);
}

TEST(Certificate, MadeOnceOwnerOnlyAndReadBackTheSame) {
    test::TempFolder dir;
    const auto file = dir.path() / "config" / "remote-view.pem";
    auto first = loadOrMakeCertificate(file);
    ASSERT_TRUE(first) << first.error();
    EXPECT_TRUE(first->made);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(file.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
    EXPECT_EQ(first->fingerprint.size(), 32u * 3 - 1);
    EXPECT_EQ(first->fingerprint, opensslFingerprint(file));
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".part"));

    auto second = loadOrMakeCertificate(file);
    ASSERT_TRUE(second) << second.error();
    EXPECT_FALSE(second->made);
    EXPECT_EQ(second->fingerprint, first->fingerprint);
    EXPECT_EQ(second->keyPem, first->keyPem);
}

TEST(Certificate, AFileOthersCouldReadOrPlaceIsRefusedAndKept) {
    test::TempFolder dir;
    const auto good = dir.path() / "good.pem";
    ASSERT_TRUE(loadOrMakeCertificate(good));
    const std::string goodBytes = slurp(good);

    // A symbolic link to a real certificate: not followed.
    const auto link = dir.path() / "link.pem";
    std::filesystem::create_symlink(good, link);
    EXPECT_FALSE(loadOrMakeCertificate(link));
    EXPECT_TRUE(std::filesystem::is_symlink(link));

    // Readable by others: refused, not replaced.
    const auto open = dir.path() / "open.pem";
    std::filesystem::copy_file(good, open);
    ::chmod(open.c_str(), 0644);
    auto r = loadOrMakeCertificate(open);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("read by others"), std::string::npos) << r.error();
    EXPECT_EQ(slurp(open), goodBytes);

    // A folder, garbage, and a key with somebody else's certificate.
    EXPECT_FALSE(loadOrMakeCertificate(dir.path()));
    const auto junk = dir.path() / "junk.pem";
    std::ofstream(junk) << "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n";
    ::chmod(junk.c_str(), 0600);
    EXPECT_FALSE(loadOrMakeCertificate(junk));
    const auto other = dir.path() / "other.pem";
    auto o = loadOrMakeCertificate(other);
    ASSERT_TRUE(o);
    const auto mixed = dir.path() / "mixed.pem";
    std::ofstream(mixed) << loadOrMakeCertificate(good)->keyPem << o->certificatePem;
    ::chmod(mixed.c_str(), 0600);
    r = loadOrMakeCertificate(mixed);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("do not belong together"), std::string::npos) << r.error();
}

} // namespace
} // namespace kestle::remote
