#pragma once
// The failure rule of every route handler: the body's failure is answered
// with ServerErrorResponse carrying, for a qz::common::BaseException, its
// message, for a standard exception its text, and for anything else
// "Unknown reason". Locks the body holds are released before the answer,
// since they belong to the body's scope.

#include <exception>
#include <string>

#include "common/exceptions.h"
#include "core/scanengine/rest/responses.h"
#include "core/scanengine/rest/http/router.h"

namespace api {

template <class Body>
void AnswerFailures(qz::http::Callback& callback, Body&& body) {
  std::string failure;
  try {
    body();
    return;
  } catch (const qz::common::BaseException& e) {
    failure = e.what();
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "Unknown reason";
  }
  callback(ServerErrorResponse(failure));
}

}  // namespace api
