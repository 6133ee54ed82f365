// The slack connect flow; see _shared/oauth.ts.
import { oauthFunction } from "../_shared/oauth.ts";

Deno.serve(oauthFunction("slack", { env: (name) => Deno.env.get(name) }));
