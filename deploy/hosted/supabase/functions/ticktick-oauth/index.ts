// The ticktick connect flow; see _shared/oauth.ts.
import { oauthFunction } from "../_shared/oauth.ts";

Deno.serve(oauthFunction("ticktick", { env: (name) => Deno.env.get(name) }));
