/*
 * Checks which exceptions a handler for QuorvaneSocialException takes, and what each one carries:
 * its message, the failure that caused it and, for teams, an error code, HTTP status and reply
 * body. A helper throws a copy and reports which handler took it; the test then reads the
 * accessors.
 */
#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>
#include <string>

#include "QuorvaneSocial/Core/ChatOperationException.h"
#include "QuorvaneSocial/Core/ConnectionException.h"
#include "QuorvaneSocial/Core/TeamOperationException.h"
#include "QuorvaneSocial/Inbox/InboxOperationException.h"

using namespace QuorvaneSocial::Core;
using QuorvaneSocial::Inbox::InboxOperationException;

namespace {

template <typename E>
bool CaughtAsSocial(const E& thrown) {
    // Handlers are tried in order, so the family's has to come before the std::exception one,
    // which would take every exception derived from it.
    try {
        throw thrown;
    } catch (const QuorvaneSocialException&) {
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

TEST(SocialExceptions, TheFamilyCarriesItsMessageCauseAndTeamDetails) {
    std::exception_ptr cause;
    // The cause must be captured inside the handler, because std::current_exception returns null
    // outside one.
    try {
        throw std::logic_error("socket closed");
    } catch (...) {
        cause = std::current_exception();
    }
    EXPECT_TRUE(CaughtAsSocial(ConnectionException("no connect", cause)));
    EXPECT_TRUE(CaughtAsSocial(ChatOperationException("chat")));
    EXPECT_TRUE(CaughtAsSocial(TeamOperationException("team")));
    EXPECT_FALSE(CaughtAsSocial(InboxOperationException("inbox", cause))) << "the inbox stands outside the family";

    const ConnectionException connection("no connect", cause);
    EXPECT_STREQ(connection.what(), "no connect");
    ASSERT_TRUE(connection.InnerException());
    EXPECT_THROW(std::rethrow_exception(connection.InnerException()), std::logic_error);
    EXPECT_FALSE(ChatOperationException("chat").InnerException());
    EXPECT_TRUE(InboxOperationException("inbox", cause).InnerException());

    // Without details both numbers read 0, while the body is absent and not an empty string.
    const TeamOperationException plain("plain", cause);
    EXPECT_EQ(plain.ErrorCode(), 0);
    EXPECT_EQ(plain.HttpStatus(), 0);
    EXPECT_EQ(plain.Body(), std::nullopt);
    EXPECT_TRUE(plain.InnerException());
    const TeamOperationException detailed("Failed to join team t1", 17, 409, R"({"error_code":17})");
    EXPECT_STREQ(detailed.what(), "Failed to join team t1");
    EXPECT_EQ(detailed.ErrorCode(), 17);
    EXPECT_EQ(detailed.HttpStatus(), 409);
    EXPECT_EQ(detailed.Body(), R"({"error_code":17})");
}
