#pragma once
// A locale like German's for the tests: decimal comma, '.' grouping every three
// digits. Installed as the global C++ locale it changes what every stream made
// afterwards writes and reads ("0,5", "1.073.741.824"). Built from a facet, so it
// exists on any machine, whatever locales are installed.
#include <locale>
#include <string>

namespace ZunoCtrl::testing {

class GermanNumbers : public std::numpunct<char> {
protected:
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
    std::string do_truename() const override { return "wahr"; }
    std::string do_falsename() const override { return "falsch"; }
};

// Sets the German-like global locale for its lifetime.
class GermanLocaleScope {
public:
    GermanLocaleScope() : previous(std::locale::global(std::locale(std::locale::classic(), new GermanNumbers))) {}
    ~GermanLocaleScope() { std::locale::global(previous); }
    GermanLocaleScope(const GermanLocaleScope&) = delete;
    GermanLocaleScope& operator=(const GermanLocaleScope&) = delete;

private:
    std::locale previous;
};

} // namespace ZunoCtrl::testing
