#pragma once

namespace QuorvaneSocial {

// The sort orders a host may name in its own lists.
struct Filter {
    static constexpr const char* ByDate = "date";
    static constexpr const char* ByName = "name";
};

}  // namespace QuorvaneSocial
