/*
 * Joins the prefix and the house key with no separator, each as stored.
 */
#include "store/table_name.h"

namespace store {

std::string cardTableName(const CardType& type, const std::optional<std::string>& house) {
    std::string name(type.tablePrefix);
    if (house) name += *house;
    return name;
}

}  // namespace store
