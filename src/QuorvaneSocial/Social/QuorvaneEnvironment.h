#pragma once

namespace QuorvaneSocial {

// Which backend the social SDK talks to; the numbers are the configuration's own.
enum class QuorvaneEnvironment : int { Development = 0, Production = 1 };

}  // namespace QuorvaneSocial
