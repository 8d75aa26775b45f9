// A JSON object's fields as the results files' readers take them, each
// raising the reader's own error TError: "WHERE is not an object",
// "WHERE: no field "NAME"", "WHERE: field "NAME" has the wrong type" and
// "WHERE: field "NAME" is no list".
#pragma once

#include <nlohmann/json.hpp>
#include <string>

template <typename TError>
const nlohmann::json& FieldMember(const nlohmann::json& Object, const char* Name,
                                  const std::string& Where) {
  if (!Object.is_object()) throw TError(Where + " is not an object");
  const auto Found = Object.find(Name);
  if (Found == Object.end()) throw TError(Where + ": no field \"" + Name + "\"");
  return *Found;
}

template <typename T, typename TError>
T FieldValue(const nlohmann::json& Object, const char* Name, const std::string& Where) {
  const nlohmann::json& Member = FieldMember<TError>(Object, Name, Where);
  try {
    return Member.get<T>();
  } catch (const nlohmann::json::exception&) {
    throw TError(Where + ": field \"" + Name + "\" has the wrong type");
  }
}

template <typename TError>
const nlohmann::json& FieldList(const nlohmann::json& Object, const char* Name,
                                const std::string& Where) {
  const nlohmann::json& List = FieldMember<TError>(Object, Name, Where);
  if (!List.is_array()) throw TError(Where + ": field \"" + Name + "\" is no list");
  return List;
}
