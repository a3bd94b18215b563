// The HTTPS tests need one QCoreApplication for the whole run.
//
// Run as "network_tests --fetch-and-end URL", the program fetches URL once instead, with a
// time-out of 300 ms, and ends as the program does after a refused start or a closed window: by
// returning from main, which tears the application down. It ends with 0 when the fetch timed out.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <string_view>

#include "network/https_fetch.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--fetch-and-end") {
    QCoreApplication application(argc, argv);
    tessaroll::network::HttpsOptions options;
    options.timeout = std::chrono::milliseconds(300);
    const tessaroll::network::HttpsResponse response =
        tessaroll::network::https_get(argv[2], options);
    return response.failure == tessaroll::network::HttpsFailure::timeout ? 0 : 1;
  }
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
