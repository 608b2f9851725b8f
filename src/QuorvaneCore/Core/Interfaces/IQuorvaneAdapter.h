#pragma once

// Base of every bridge the SDK core holds to an outside service. It carries nothing:
// the core keeps its adapters as a list of this type and finds out what each one
// bridges by casting to the typed interfaces. The typed interfaces derive from it
// virtually, so one bridge object may implement several of them and still be a
// single IQuorvaneAdapter.
class IQuorvaneAdapter {
public:
    virtual ~IQuorvaneAdapter() = default;

protected:
    IQuorvaneAdapter() = default;
    IQuorvaneAdapter(const IQuorvaneAdapter&) = default;
    IQuorvaneAdapter& operator=(const IQuorvaneAdapter&) = default;
};
