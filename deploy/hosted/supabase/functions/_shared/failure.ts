/**
 * Why a connection could not be made, as the app's callback carries it: a short reason code
 * ("access_denied", "invalid_state", "token_exchange_failed", ...) and a sentence for people.
 */
export class OAuthFailure extends Error {
  constructor(readonly reason: string, readonly details: string) {
    super(reason);
  }
}
