/*
 * Generates tokens with JwtHelper and takes them apart again with CheckJwt, which reports the
 * signature, the header and the claims in their order. The fixture's virtual clock supplies the
 * issue time, so the time claims can be compared with exact numbers.
 */
#include "QuorvaneSocial/Chat/Util/JwtHelper.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Clock.h"
#include "support/JwtChecker.h"

namespace {

using QuorvaneSocial::Chat::Util::JwtHelper;

constexpr const char* kSecret = "5ec169b230f6b8b438655040d4ed036982c00964dce61c009f087510cb65c876";

// The clock is declared before the Application that is built on it, so it is constructed first and
// destroyed last. GenerateJwtToken takes no time argument and follows this clock.
struct JwtTest : ::testing::Test {
    engine::VirtualClock clock{1798761600123LL};  // 2027-01-01, 123 ms past the second
    engine::Application app{clock};
};

TEST_F(JwtTest, TheTokenIsSignedWithTheSecretAndCarriesItsClaimsInOrder) {
    const std::string token = JwtHelper::GenerateJwtToken("user-1", "game-1", kSecret, "s1");
    const std::optional<testsupport::CheckedJwt> jwt = testsupport::CheckJwt(token, kSecret);
    ASSERT_TRUE(jwt);
    EXPECT_TRUE(jwt->signatureValid);
    // A wrong secret still yields a parsed result, with signatureValid false, so the arrow is used
    // on a present value.
    EXPECT_FALSE(testsupport::CheckJwt(token, "another secret")->signatureValid);
    EXPECT_TRUE(jwt->base64UrlOnly);
    EXPECT_EQ(jwt->header.dump(), R"({"alg":"HS256","typ":"JWT"})");
    EXPECT_EQ(jwt->claimKeys, (std::vector<std::string>{"sub", "iss", "iat", "exp", "social_id"}));
    EXPECT_EQ(jwt->claims["sub"], "user-1");
    EXPECT_EQ(jwt->claims["iss"], "game-1");
    // Milliseconds are cut off, not rounded: 1798761600123 becomes 1798761600.
    EXPECT_EQ(jwt->claims["iat"], 1798761600);
    // 31104000 seconds are 360 days of 86400 seconds.
    EXPECT_EQ(jwt->claims["exp"].get<std::int64_t>() - jwt->claims["iat"].get<std::int64_t>(), 31104000);
    EXPECT_EQ(jwt->claims["social_id"], "s1");

    // Without a social id (the chat's token) there is no such claim.
    for (const std::optional<std::string>& none : {std::optional<std::string>(), std::optional<std::string>("")}) {
        // An absent and an empty social id are treated alike: both drop the claim instead of
        // sending it empty.
        EXPECT_EQ(testsupport::CheckJwt(JwtHelper::GenerateJwtToken("user-1", "game-1", kSecret, none), kSecret)
                      ->claimKeys,
                  (std::vector<std::string>{"sub", "iss", "iat", "exp"}));
    }
}

TEST_F(JwtTest, IdsWithQuotesOrBackslashesStayInsideTheirClaim) {
    // Pasted unescaped into the JSON, this value would close its own string and add an admin
    // claim. The unchanged list of claim keys below shows that it stays data.
    const std::string hostile = R"(s1","admin":true,"x":"\)";
    const std::string token = JwtHelper::GenerateJwtToken("user\"1", "game-1", kSecret, hostile);
    const std::optional<testsupport::CheckedJwt> jwt = testsupport::CheckJwt(token, kSecret);
    ASSERT_TRUE(jwt);
    EXPECT_TRUE(jwt->signatureValid);
    EXPECT_EQ(jwt->claimKeys, (std::vector<std::string>{"sub", "iss", "iat", "exp", "social_id"}));
    EXPECT_EQ(jwt->claims["social_id"], hostile);
    EXPECT_EQ(jwt->claims["sub"], "user\"1");
}

TEST_F(JwtTest, SecondsAreSixtyFourBitsPast2038) {
    clock.SetUtcNowMs(2117836800000LL);  // 2037-02-10: exp is past 2^31
    const std::optional<testsupport::CheckedJwt> jwt =
        testsupport::CheckJwt(JwtHelper::GenerateJwtToken("u", "g", kSecret), kSecret);
    ASSERT_TRUE(jwt);
    EXPECT_EQ(jwt->claims["iat"], 2117836800);
    // The sum is 2148940800, above the signed 32-bit limit of 2147483647, while iat is still below
    // it. A 32-bit expiry would turn negative.
    EXPECT_EQ(jwt->claims["exp"], 2117836800LL + 31104000LL);
}

// Subject and issuer are required, unlike the social id, and an absent one throws instead of
// producing a token without that claim.
TEST_F(JwtTest, AbsentIdsBuildNoToken) {
    EXPECT_THROW(JwtHelper::GenerateJwtToken(std::nullopt, "g", kSecret), std::invalid_argument);
    EXPECT_THROW(JwtHelper::GenerateJwtToken("u", std::nullopt, kSecret), std::invalid_argument);
}

}  // namespace
