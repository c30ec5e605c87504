// The test company's stores stay in its SQLite files.
#include "tests/data/CompanyFixture.h"

namespace pond::data::test {

void placeCompanyStores(const Company&) {}
void releaseCompanyStores() {}

} // namespace pond::data::test
