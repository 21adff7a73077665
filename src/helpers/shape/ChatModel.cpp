/*
 * Runs a local chat model through llama.cpp, from a model file to the text of a finished answer.
 * Loading builds the model, its context and a sampler in that order, and an answer needs all
 * three. A conversation is laid out as one prompt, turned into tokens, fed to the context in
 * slices, and then continued one sampled token at a time until the model ends it. The context's
 * memory and the sampler are shared between answers and cleared before each, so answers must not
 * overlap on one object.
 */
#include "ChatModel.h"

#include <llama.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sched.h>

namespace tolva::shape {
namespace {

constexpr uint32_t contextTokens = 4096;
// Used twice, and the two must agree: as the context's batch limit and as the slice size in
// answer(), since llama_decode does not take more tokens than that limit.
constexpr uint32_t batchTokens = 512;

void quiet(ggml_log_level, const char*, void*) {}

/// Threads for the model: the processors this process may use, less a few for the app on many-core machines, and
/// never more than are free now. The model's threads wait for each other by spinning, so a thread without a
/// processor of its own holds all the others up: on a busy machine an answer then takes a hundred times as long.
int threadCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    const int processors = sched_getaffinity(0, sizeof set, &set) == 0
                               ? CPU_COUNT(&set)
                               : static_cast<int>(std::thread::hardware_concurrency());
    int usable = processors > 4 ? processors / 2 : processors;
    // The kernel's count of tasks runnable at this moment, this thread among them: "0.52 0.58 0.59 3/1234 5678".
    std::ifstream load("/proc/loadavg");
    double averages[3];
    int runnable = 0;
    // Reading an int stops at the slash, so "3/1234" gives 3. On 16 processors with 12 runnable
    // tasks, half is 8 but only 16 - 11 = 5 are free, so 5 are used. If the file cannot be read,
    // the first figure stands.
    if (load >> averages[0] >> averages[1] >> averages[2] >> runnable)
        usable = std::min(usable, processors - (runnable - 1));
    // A crowded machine can bring the figure to zero or below, and hardware_concurrency may report
    // 0; the lower bound still leaves one thread.
    return std::clamp(usable, 1, 8);
}

// The single-sequence batch is the simplest correct way to feed one conversation; its replacement in this
// version of the library gives nothing more for one sequence.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
int decode(llama_context* context, int* tokens, int count)
{
    // The batch points at the caller's tokens without copying them. It carries no positions, so
    // the tokens follow on from what the context already holds, and only the last one yields
    // scores to sample from.
    return llama_decode(context, llama_batch_get_one(tokens, count));
}
#pragma GCC diagnostic pop

} // namespace

// The context uses the model, so the model is freed last. The null checks let load() drop a
// half-built object on any of its early returns.
ChatModel::~ChatModel()
{
    if (m_sampler)
        llama_sampler_free(m_sampler);
    if (m_context)
        llama_free(m_context);
    if (m_model)
        llama_model_free(m_model);
}

std::unique_ptr<ChatModel> ChatModel::load(const std::string& file, std::string& why)
{
    llama_log_set(quiet, nullptr);
    llama_backend_init();
    std::unique_ptr<ChatModel> chat(new ChatModel);
    llama_model_params modelParams = llama_model_default_params();
    chat->m_model = llama_model_load_from_file(file.c_str(), modelParams);
    if (!chat->m_model) {
        why = "the model did not load";
        return nullptr;
    }
    const char* tmpl = llama_model_chat_template(chat->m_model, nullptr);
    if (!tmpl) {
        why = "the model has no chat template";
        return nullptr;
    }
    chat->m_template = tmpl;

    llama_context_params contextParams = llama_context_default_params();
    // A model trained on 2048 tokens gets a context of 2048, one trained on 8192 gets 4096.
    contextParams.n_ctx =
        std::min<uint32_t>(contextTokens, static_cast<uint32_t>(llama_model_n_ctx_train(chat->m_model)));
    contextParams.n_batch = batchTokens;
    const int threads = threadCount();
    contextParams.n_threads = threads;
    contextParams.n_threads_batch = threads;
    chat->m_context = llama_init_from_model(chat->m_model, contextParams);
    if (!chat->m_context) {
        why = "no context for the model";
        return nullptr;
    }
    llama_sampler_chain_params chainParams = llama_sampler_chain_default_params();
    chat->m_sampler = llama_sampler_chain_init(chainParams);
    llama_sampler_chain_add(chat->m_sampler, llama_sampler_init_greedy());
    return chat;
}

std::optional<std::string> ChatModel::layout(const std::vector<Turn>& turns) const
{
    // The messages only point into the turns' strings, so the turns must stay unchanged until the
    // template has been applied.
    std::vector<llama_chat_message> messages;
    size_t size = 0;
    for (const Turn& turn : turns) {
        messages.push_back({turn.role.c_str(), turn.content.c_str()});
        size += turn.content.size() + 64;
    }
    std::string buffer(size * 2, '\0');
    int length = llama_chat_apply_template(m_template.c_str(), messages.data(), messages.size(), true, buffer.data(),
                                           static_cast<int32_t>(buffer.size()));
    if (length < 0)
        return std::nullopt;
    // The returned length is what the whole prompt needs, even when the buffer was too small, so a
    // second pass at that size is enough.
    if (static_cast<size_t>(length) > buffer.size()) {
        buffer.resize(static_cast<size_t>(length));
        length = llama_chat_apply_template(m_template.c_str(), messages.data(), messages.size(), true, buffer.data(),
                                           static_cast<int32_t>(buffer.size()));
        if (length < 0)
            return std::nullopt;
    }
    buffer.resize(static_cast<size_t>(length));
    return buffer;
}

std::vector<int> ChatModel::tokens(const std::string& text, bool special) const
{
    const llama_vocab* vocab = llama_model_get_vocab(m_model);
    const int32_t textLength = static_cast<int32_t>(text.size());
    std::vector<llama_token> out(text.size() + 16);
    int32_t count =
        llama_tokenize(vocab, text.data(), textLength, out.data(), static_cast<int32_t>(out.size()), false, special);
    // A negative count is the space needed: -40 means that 40 tokens did not fit, so the buffer is
    // resized to 40 and the text is read again.
    if (count < 0) {
        out.resize(static_cast<size_t>(-count));
        count = llama_tokenize(vocab, text.data(), textLength, out.data(), static_cast<int32_t>(out.size()), false,
                               special);
    }
    out.resize(static_cast<size_t>(std::max(count, 0)));
    return out;
}

int ChatModel::tokenCount(const std::string& text) const { return static_cast<int>(tokens(text, false).size()); }

ChatModel::Reply ChatModel::answer(const std::vector<Turn>& turns, int maxTokens)
{
    const auto prompt = layout(turns);
    if (!prompt)
        return {{}, "the chat template could not be applied"};
    std::vector<int> input = tokens(*prompt, true);
    const uint32_t room = llama_n_ctx(m_context);
    // Prompt and answer share the context. With 4096 tokens of room and a bound of 1024, the
    // prompt may have at most 3071.
    if (input.empty() || input.size() + static_cast<size_t>(maxTokens) + 1 > room)
        return {{}, "the text is too long for the model"};

    // The machine may have become busier or quieter since the last answer.
    const int threads = threadCount();
    llama_set_n_threads(m_context, threads, threads);
    llama_memory_clear(llama_get_memory(m_context), true);
    llama_sampler_reset(m_sampler);
    // A prompt of 1100 tokens goes in as 512, 512 and 76; the first answer token is sampled from
    // the scores of the last slice.
    for (size_t at = 0; at < input.size(); at += batchTokens) {
        const int count = static_cast<int>(std::min<size_t>(batchTokens, input.size() - at));
        if (decode(m_context, input.data() + at, count) != 0)
            return {{}, "the model failed on the text"};
    }

    const llama_vocab* vocab = llama_model_get_vocab(m_model);
    std::string text;
    for (int produced = 0; produced < maxTokens; ++produced) {
        llama_token next = llama_sampler_sample(m_sampler, m_context, -1);
        if (llama_vocab_is_eog(vocab, next))
            return {text, {}};
        char piece[256];
        const int32_t length = llama_token_to_piece(vocab, next, piece, sizeof piece, 0, false);
        if (length > 0)
            text.append(piece, static_cast<size_t>(length));
        // The chosen token must be fed back before the next sample, which would otherwise be drawn
        // from the same scores again.
        if (decode(m_context, &next, 1) != 0)
            return {{}, "the model failed while answering"};
    }
    // The end token uses up a round too, so an answer of 20 tokens needs a bound of at least 21.
    return {{}, "the answer did not end within its bound"};
}

} // namespace tolva::shape
