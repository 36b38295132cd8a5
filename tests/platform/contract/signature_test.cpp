// Detached signatures as the backend's system cryptography judges them:
// sound ones by the expected key or another, the signed text changed, and
// messages that are no single-signer detached signature.
#include <string>
#include <vector>

#include "platform/signature.h"
#include "tests/platform/contract/contract_fixture.h"
#include "tests/platform/contract/signature_fixtures.h"

namespace contract {
namespace {

namespace fx = signature_fixtures;
using platform::SignatureState;

TEST(Signature, EachStateWithItsSigner) {
    std::string changed = fx::content;
    changed[0] = changed[0] == 'b' ? 'c' : 'b';
    struct Case {
        const char* what;
        std::string content, signature, expected;
        SignatureState state;
        const char* signer;
    };
    const std::vector<Case> cases = {
        {"by the expected key", fx::content, fx::by_a, fx::maker_a_pem, SignatureState::good, "VALNOR-Software"},
        {"judged alone", fx::content, fx::by_b, "", SignatureState::good, "Fremder Hersteller"},
        {"by another key", fx::content, fx::by_b, fx::maker_a_pem, SignatureState::other_signer, "Fremder Hersteller"},
        {"without signed attributes", fx::content, fx::by_a_no_attributes, fx::maker_a_pem, SignatureState::good,
         "VALNOR-Software"},
        {"text changed after signing", changed, fx::by_a, fx::maker_a_pem, SignatureState::mismatch, ""},
        {"text changed, no signed attributes", changed, fx::by_a_no_attributes, fx::maker_a_pem,
         SignatureState::mismatch, ""},
        {"text cut short", fx::content.substr(0, fx::content.size() - 1), fx::by_a, fx::maker_a_pem,
         SignatureState::mismatch, ""},
        {"two signers", fx::content, fx::by_a_and_b, fx::maker_a_pem, SignatureState::damaged, ""},
        {"empty", fx::content, "", fx::maker_a_pem, SignatureState::damaged, ""},
        {"cut in half", fx::content, fx::by_a.substr(0, fx::by_a.size() / 2), fx::maker_a_pem, SignatureState::damaged, ""},
        {"no signature at all", fx::content, "-----BEGIN PKCS7-----\nkaputt\n", fx::maker_a_pem, SignatureState::damaged,
         ""},
        {"expected certificate unreadable", fx::content, fx::by_a, "kein Zertifikat", SignatureState::bad_expected,
         "VALNOR-Software"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string signer = "left over";
        EXPECT_EQ(platform::verify_detached_signature(c.content, c.signature, c.expected, signer), c.state);
        EXPECT_EQ(signer, c.signer);
    }
}

// A signature that carries its own text inside vouches for no other text.
// (For the very text it carries, backends differ: libcrypto refuses a
// signature that is not detached, Wine's crypt32 takes it.)
TEST(Signature, ASignatureWithItsTextInsideFitsNoOtherText) {
    std::string changed = fx::content;
    changed[0] = changed[0] == 'b' ? 'c' : 'b';
    std::string signer;
    const SignatureState s = platform::verify_detached_signature(changed, fx::by_a_with_content, fx::maker_a_pem, signer);
    EXPECT_TRUE(s == SignatureState::damaged || s == SignatureState::mismatch) << static_cast<int>(s);
}

TEST(Signature, CertificatesAndTheirNames) {
    EXPECT_TRUE(platform::certificate_readable(fx::maker_a_pem));
    EXPECT_EQ(platform::certificate_name(fx::maker_a_pem), "VALNOR-Software");
    EXPECT_EQ(platform::certificate_name(fx::maker_b_pem), "Fremder Hersteller");
    for (const std::string& bad : {std::string(), std::string("kein Zertifikat"), fx::by_a, fx::maker_a_pem.substr(0, 200)}) {
        EXPECT_FALSE(platform::certificate_readable(bad));
        EXPECT_EQ(platform::certificate_name(bad), "");
    }
}

}  // namespace
}  // namespace contract
