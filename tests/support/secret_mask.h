// No failure a test prints shows a password of the test data sources: the
// printer of every test program that finds a data source replaces each one
// with the mask zor itself shows.
#pragma once
#include <string>

namespace testenv {

// The text with every password of the test environment's data sources
// (the files KESTRION_TEST_PG_PWD_FILE and KESTRION_TEST_MARIA_PWD_FILE
// name) replaced by the mask.
std::string masked_secrets(std::string text);

// Puts the masking printer in place of gtest's own; once per process.
void mask_secrets_in_test_output();

}  // namespace testenv
