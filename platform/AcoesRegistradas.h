#pragma once

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

// Actions that objects register for as long as they live, called together from whichever thread the moment comes on.
// They are called under the list's lock, so an object's end (Retirar) waits for a call of its action under way: no
// action runs once its object is gone.
template <typename... Args>
struct TAcoesRegistradas
{
    using TAcao = std::function<void(Args...)>;

    std::mutex Trava;
    unsigned long long Ultima = 0;
    std::vector<std::pair<unsigned long long, TAcao>> Acoes;

    // With Trava held: the number of a new registration, its action (none: nothing to call) kept last, or first of
    // all when Primeiro.
    unsigned long long Incluir(TAcao Acao, bool Primeiro = false)
    {
        const unsigned long long id = ++Ultima;
        if (Acao)
            Acoes.emplace(Primeiro ? Acoes.begin() : Acoes.end(), id, std::move(Acao));
        return id;
    }

    // Lets registration Id go, once no call of its action is under way.
    void Retirar(unsigned long long Id)
    {
        const std::lock_guard<std::mutex> trava(Trava);
        std::erase_if(Acoes, [Id](const auto &a) { return a.first == Id; });
    }

    // With Trava held: calls every action in turn; one that raises keeps none of the others from running.
    void ChamarTodas(Args... args) const
    {
        for (const auto &acao : Acoes) {
            try {
                acao.second(args...);
            } catch (...) {
            }
        }
    }
};
