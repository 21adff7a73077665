#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct llama_model;
struct llama_context;
struct llama_sampler;

namespace tolva::shape {

/// One turn of a conversation with the model.
struct Turn {
    std::string role;
    std::string content;
};

/// A GGUF chat model loaded with llama.cpp, answering one conversation at a time with greedy sampling.
class ChatModel {
public:
    ~ChatModel();

    /// Loads the GGUF file `file`; nothing when it does not load.
    [[nodiscard]] static std::unique_ptr<ChatModel> load(const std::string& file, std::string& why);

    struct Reply {
        std::string text;
        /// Empty when the model finished its answer; otherwise why there is no answer.
        std::string error;
    };
    /// The model's answer to `turns`, laid out with the model's own chat template. An answer longer than
    /// `maxTokens` is cut off, and a cut-off answer is an error, never a text.
    [[nodiscard]] Reply answer(const std::vector<Turn>& turns, int maxTokens);

    /// The number of tokens of `text`, to size the bound of an answer.
    [[nodiscard]] int tokenCount(const std::string& text) const;

private:
    ChatModel() = default;
    [[nodiscard]] std::optional<std::string> layout(const std::vector<Turn>& turns) const;
    [[nodiscard]] std::vector<int> tokens(const std::string& text, bool special) const;

    llama_model* m_model = nullptr;
    llama_context* m_context = nullptr;
    llama_sampler* m_sampler = nullptr;
    std::string m_template;
};

} // namespace tolva::shape
