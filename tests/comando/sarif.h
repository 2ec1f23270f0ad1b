// Microsoft's SARIF validator, judging the logs check writes.
#ifndef QUINDREL_TESTS_SARIF_H
#define QUINDREL_TESTS_SARIF_H

#include "orden.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <string>
#include <vector>

#ifndef QUINDREL_SARIF_VALIDATOR
#error "QUINDREL_SARIF_VALIDATOR must name Microsoft's SARIF validator"
#endif

// What is missing to validate SARIF, in one line: empty when the validator
// is there.
inline std::string sinValidador() {
  if (access(QUINDREL_SARIF_VALIDATOR, X_OK) == 0) return "";
  return "the SARIF logs are not validated: Microsoft's SARIF validator is not at " QUINDREL_SARIF_VALIDATOR
         "; `make tools` fetches it";
}

// The errors Microsoft's validator finds in a SARIF log (its own exit
// status is 0 whatever it finds: its output log says); none without it.
inline std::vector<std::string> erroresDeSarif(const std::string& carpeta, const std::string& log) {
  if (!sinValidador().empty()) return {};
  escribir(carpeta + "/log.sarif", log);
  fs::remove(carpeta + "/validado.sarif");
  const Salida v = correr({QUINDREL_SARIF_VALIDATOR, "validate", "log.sarif", "-o", "validado.sarif"}, carpeta,
                          {"DOTNET_SYSTEM_GLOBALIZATION_INVARIANT=1", "DOTNET_CLI_TELEMETRY_OPTOUT=1"});
  EXPECT_EQ(v.estado, 0) << v.out << v.err;
  std::vector<std::string> errores;
  const nlohmann::json validado = nlohmann::json::parse(leer(carpeta + "/validado.sarif"));
  for (const nlohmann::json& r : validado.at("runs").at(0).value("results", nlohmann::json::array())) {
    if (r.value("level", "warning") == "error") errores.push_back(r.at("ruleId").get<std::string>() + " " + r.dump());
  }
  return errores;
}

#endif
