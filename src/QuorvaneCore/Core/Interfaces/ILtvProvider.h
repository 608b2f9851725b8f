#pragma once

// Where the core reads the lifetime revenue it copies into every analytics event.
// The ad mediation's lifetime-value bookkeeping implements it.
class ILtvProvider {
public:
    virtual ~ILtvProvider() = default;
    virtual float LifeTimeRevenue() const = 0;
};
