-- A Slack connect starts signed in, as the others do: its state records the user, and the grant
-- waiting behind a session key is handed to that user alone, within a minute of the callback.
-- No state is made without a user any more.

-- Grants of the bare route belong to nobody: they go (they live a few minutes at most).
delete from public.oauth_slack_sessions;
alter table public.oauth_slack_sessions
  add column user_id uuid not null references auth.users (id) on delete cascade;

drop function public.oauth_slack_session_put(text, text, integer);
drop function public.oauth_slack_session_take(text);

create function public.oauth_slack_session_put(p_key_hash text, p_sealed text, p_user_id uuid,
                                               p_lifetime_seconds integer)
returns void
language sql
set search_path = ''
as $$
  delete from public.oauth_slack_sessions where expires_at <= now();
  insert into public.oauth_slack_sessions (key_hash, sealed, user_id, expires_at)
  values (p_key_hash, p_sealed, p_user_id, now() + make_interval(secs => p_lifetime_seconds));
$$;

-- The sealed grant once, to the user it was made for; none when the key is unknown, used or
-- expired, or another user's (which leaves it for its own user).
create function public.oauth_slack_session_take(p_key_hash text, p_user_id uuid)
returns text
language sql
set search_path = ''
as $$
  with taken as (
    delete from public.oauth_slack_sessions
    where key_hash = p_key_hash and user_id = p_user_id
    returning *
  )
  select sealed from taken where expires_at > now();
$$;

-- A user keeps at most 20 states, a new one replacing that user's oldest; a state without a user
-- is refused. Returns when the new state expires, or null when it was refused.
create or replace function public.oauth_state_create(p_state_hash text, p_provider text,
                                                     p_user_id uuid, p_service text,
                                                     p_verifier text,
                                                     p_lifetime_seconds integer)
returns timestamptz
language plpgsql
set search_path = ''
as $$
declare
  expires timestamptz := now() + make_interval(secs => p_lifetime_seconds);
begin
  if p_user_id is null then
    return null;
  end if;
  delete from public.oauth_states where expires_at <= now();
  delete from public.oauth_states
  where state_hash in (select state_hash from public.oauth_states where user_id = p_user_id
                       order by expires_at desc offset 19);
  insert into public.oauth_states (state_hash, provider, user_id, service, verifier, expires_at)
  values (p_state_hash, p_provider, p_user_id, p_service, p_verifier, expires);
  return expires;
end;
$$;

revoke all on function public.oauth_slack_session_put(text, text, uuid, integer),
  public.oauth_slack_session_take(text, uuid)
  from public, anon, authenticated;
grant execute on function public.oauth_slack_session_put(text, text, uuid, integer),
  public.oauth_slack_session_take(text, uuid)
  to service_role;
