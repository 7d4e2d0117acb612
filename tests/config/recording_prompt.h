// A prompt that answers as told and remembers what it was shown.
#pragma once

#include "catalog_actions.h"

#include <vector>

namespace quenby::config::test {

struct RecordingPrompt : Prompt {
    void SystemError(HRESULT code, UINT operationId) override {
        systemErrors.push_back(code);
        operations.push_back(operationId);
    }
    void Error(UINT id) override { errors.push_back(id); }
    bool WantsNamespace() override {
        ++namespaceQuestions;
        return answerYes;
    }
    void Information(UINT id) override { informations.push_back(id); }
    void Focus(int id) override { focus.push_back(id); }

    bool answerYes = false;
    int namespaceQuestions = 0;
    std::vector<HRESULT> systemErrors;
    std::vector<UINT> operations;  // of each system error
    std::vector<UINT> errors;
    std::vector<UINT> informations;
    std::vector<int> focus;
};

}  // namespace quenby::config::test
