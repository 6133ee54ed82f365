-- A claim whose connection row the database did not save puts its result back, so the app can
-- claim it again without another trip through the provider. It goes back under the same key
-- until the expiry it had: a key still serves one claim at a time, and once only.

drop function public.oauth_session_take(text, text, uuid);

-- The sealed result once, with its expiry, to the user it was made for at its own service; none
-- when the key is unknown, used or expired, or another user's or service's (which leaves it for
-- its own).
create function public.oauth_session_take(p_key_hash text, p_provider text, p_user_id uuid)
returns setof public.oauth_sessions
language sql
set search_path = ''
as $$
  with taken as (
    delete from public.oauth_sessions
    where key_hash = p_key_hash and provider = p_provider and user_id = p_user_id
    returning *
  )
  select * from taken where taken.expires_at > now();
$$;

-- What a claim took, back under its key until its own expiry.
create function public.oauth_session_put_back(p_key_hash text, p_provider text, p_sealed text,
                                              p_user_id uuid, p_expires_at timestamptz)
returns void
language sql
set search_path = ''
as $$
  insert into public.oauth_sessions (key_hash, provider, user_id, sealed, expires_at)
  values (p_key_hash, p_provider, p_user_id, p_sealed, p_expires_at);
$$;

revoke all on function public.oauth_session_take(text, text, uuid),
  public.oauth_session_put_back(text, text, text, uuid, timestamptz)
  from public, anon, authenticated;
grant execute on function public.oauth_session_take(text, text, uuid),
  public.oauth_session_put_back(text, text, text, uuid, timestamptz)
  to service_role;
