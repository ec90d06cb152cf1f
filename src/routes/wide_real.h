#pragma once

#include <cmath>
#include <cstdint>
#include <gmpxx.h>

// A non-negative real of any size a count of routes can reach: a double's
// mantissa with a 64-bit exponent of two, so that weights of thousands of
// digits add and scale at the cost of a double.
class WideReal {
public:
    WideReal() = default;
    explicit WideReal(double x) { set(x, 0); }
    static WideReal Scaled(double x, std::int64_t exponent)
    {
        WideReal r;
        r.set(x, exponent);
        return r;
    }
    static WideReal Of(const mpz_class &n)
    {
        long exponent = 0;
        const double m = mpz_get_d_2exp(&exponent, n.get_mpz_t());
        return Scaled(m, exponent);
    }

    bool isZero() const { return mantissa_ == 0; }
    double mantissa() const { return mantissa_; }
    std::int64_t exponent() const { return exponent_; }
    // log2 of the value; -infinity for 0.
    double log2() const
    {
        return isZero() ? -INFINITY : std::log2(mantissa_) + static_cast<double>(exponent_);
    }
    // The value times 2^-shift as a double: 0 when it underflows.
    double scaledDown(std::int64_t shift) const
    {
        const std::int64_t e = exponent_ - shift;
        if (isZero() || e < -1100)
            return 0;
        return std::ldexp(mantissa_, static_cast<int>(std::min<std::int64_t>(e, 1100)));
    }

    WideReal &operator+=(const WideReal &other)
    {
        if (other.isZero())
            return *this;
        if (isZero())
            return *this = other;
        if (exponent_ >= other.exponent_)
            set(mantissa_ + other.scaledDown(exponent_), exponent_);
        else
            set(other.mantissa_ + scaledDown(other.exponent_), other.exponent_);
        return *this;
    }
    friend WideReal operator+(WideReal a, const WideReal &b) { return a += b; }
    friend WideReal operator*(const WideReal &a, double factor)
    {
        return Scaled(a.mantissa_ * factor, a.exponent_);
    }
    friend WideReal operator*(const WideReal &a, const WideReal &b)
    {
        return Scaled(a.mantissa_ * b.mantissa_, a.exponent_ + b.exponent_);
    }
    // 2^x for any x a count's logarithm reaches.
    static WideReal Exp2(double x)
    {
        const double whole = std::floor(x);
        return Scaled(std::exp2(x - whole), static_cast<std::int64_t>(whole));
    }
    friend WideReal Sqrt(const WideReal &a)
    {
        if (a.isZero())
            return a;
        // An even exponent halves exactly.
        const bool odd = (a.exponent_ % 2) != 0;
        return Scaled(std::sqrt(a.mantissa_ * (odd ? 2.0 : 1.0)),
                      (a.exponent_ - (odd ? 1 : 0)) / 2);
    }
    // a / b as a double: 0 or infinity where it leaves a double's range.
    friend double Ratio(const WideReal &a, const WideReal &b)
    {
        if (a.isZero())
            return 0;
        return std::ldexp(a.mantissa_ / b.mantissa_, static_cast<int>(std::clamp<std::int64_t>(
                                                         a.exponent_ - b.exponent_, -2000, 2000)));
    }
    friend bool operator<(const WideReal &a, const WideReal &b)
    {
        if (a.isZero() || b.isZero())
            return a.isZero() && !b.isZero();
        return a.exponent_ != b.exponent_ ? a.exponent_ < b.exponent_ : a.mantissa_ < b.mantissa_;
    }

    // The nearest whole number.
    mpz_class rounded() const
    {
        if (isZero())
            return 0;
        // 53 bits of mantissa as a whole number, then shifted into place.
        mpz_class n;
        const std::int64_t shift = exponent_ - 53;
        if (shift >= 0) {
            mpz_set_d(n.get_mpz_t(), std::ldexp(mantissa_, 53));
            mpz_mul_2exp(n.get_mpz_t(), n.get_mpz_t(), static_cast<mp_bitcnt_t>(shift));
        } else if (shift > -60) {
            mpz_set_d(n.get_mpz_t(),
                      std::nearbyint(std::ldexp(mantissa_, static_cast<int>(exponent_))));
        }
        return n;
    }

private:
    void set(double m, std::int64_t exponent)
    {
        if (m == 0 || !std::isfinite(m)) {
            mantissa_ = 0;
            exponent_ = 0;
            return;
        }
        int e = 0;
        mantissa_ = std::frexp(m, &e);
        exponent_ = exponent + e;
    }

    double mantissa_ = 0; // in [0.5, 1), or 0
    std::int64_t exponent_ = 0;
};
